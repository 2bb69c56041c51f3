/* The operations and globals that model libraries call in the cellsim kernel.
 *
 * This is the plug-in ABI: plain C, every symbol exported by the kernel
 * shared library (libcellsim_kernel) with C linkage. The library is built
 * with hidden visibility, so every declaration here carries CELLSIM_EXPORT
 * (kernel_export.h); one without it is not exported. Model code includes it
 * through runtime/kernel.h, which adds the C++ overloads under the
 * operations' usual names for values of varying type.
 *
 * Conventions:
 *   - Handles are passed by value and never made or changed by models.
 *   - A call the kernel cannot honour (unknown field, wrong type, unknown
 *     packet format, scheduling in the past, ...) reports a simulation error
 *     naming the module, returns a harmless value (0, null, an invalid
 *     handle) and the run ends when the current invocation returns.
 *   - Status results: 0 means done, -1 means refused or failed.
 */
#ifndef CELLSIM_KERNEL_API_KERNEL_API_H
#define CELLSIM_KERNEL_API_KERNEL_API_H

#include <stddef.h>
#include <stdint.h>

#include "kernel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Handles ------------------------------------------------------------ */

/* A packet: a number the kernel hands out, 0 for no packet ("null" in the
 * calls below). A struct, so that it converts to no pointer or integer;
 * models keep it, pass it, compare it and may print its value, but never
 * make one. In C++ it tests as a bool (true: a packet) and compares with
 * == and !=; Packet{} is no packet. */
typedef struct Packet {
    uint64_t value;
#ifdef __cplusplus
    explicit operator bool() const { return value != 0; }
    friend bool operator==(Packet a, Packet b) { return a.value == b.value; }
    friend bool operator!=(Packet a, Packet b) { return a.value != b.value; }
#endif
} Packet;
typedef int ObjId;       /* -1: no object */
typedef struct {         /* slot and generation: a handle */
    int32_t slot;        /* whose event ran or was */
    uint32_t generation; /* cancelled is never valid again */
} EventHandle;
/* A statistic: its number in the run (-1: none), the run's serial number
 * and a check word made from both, so that a handle of another run or a
 * handle made up by hand does not pass. */
typedef struct {
    int32_t index;
    int32_t run;
    int32_t check;
    int32_t reserved; /* 0 */
} StatHandle;
typedef struct KernelDistribution* KernelDist; /* a kernel distribution */
typedef struct KernelList KernelList;          /* prg and kernel lists */

/* Interrupt types */
#define PRIM_INTRPT_BEGSIM 0
#define PRIM_INTRPT_SELF   1
#define PRIM_INTRPT_PROC   2
#define PRIM_INTRPT_STRM   4
#define PRIM_INTRPT_ENDSIM 9

/* ---- Interrupts and events ---------------------------------------------- */

CELLSIM_EXPORT int prim_intrpt_type(void);
CELLSIM_EXPORT int prim_intrpt_code(void); /* self or procedure interrupt code, else 0 */
CELLSIM_EXPORT int prim_intrpt_strm(void); /* input stream of a stream interrupt, else -1 */
CELLSIM_EXPORT EventHandle prim_intrpt_schedule_self(double time, int code);
typedef void (*PrimProcedure)(void* argument, int code);
CELLSIM_EXPORT EventHandle prim_intrpt_schedule_call(double time, int code, PrimProcedure procedure, void* argument);
CELLSIM_EXPORT int prim_ev_valid(EventHandle event);  /* 1 while pending, else 0 */
CELLSIM_EXPORT int prim_ev_cancel(EventHandle event); /* 0 cancelled, -1 not pending */
CELLSIM_EXPORT double prim_sim_time(void);
CELLSIM_EXPORT ObjId prim_id_self(void);

/* Seeding of a model library's own generators: the run's seed, and whether
 * the scenario asked for processor-clock seeding instead. */
CELLSIM_EXPORT uint64_t prim_sim_seed(void);
CELLSIM_EXPORT int prim_sim_clock_seeding(void);

/* The run in progress: a number that changes with every run of the process,
 * 1 for the first; 0 outside runs. State a library keeps across runs (a
 * cache of kernel distributions) starts afresh when it changes. */
CELLSIM_EXPORT uint64_t prim_sim_run_id(void);

/* ---- Packets ------------------------------------------------------------ */

CELLSIM_EXPORT Packet prim_pk_create(int size_bits);
CELLSIM_EXPORT Packet prim_pk_create_fmt(const char* format_name);
CELLSIM_EXPORT int prim_pk_nfd_set_int(Packet pk, const char* field, int value);
CELLSIM_EXPORT int prim_pk_nfd_set_dbl(Packet pk, const char* field, double value);
CELLSIM_EXPORT int prim_pk_nfd_get_int(Packet pk, const char* field, int* value);
CELLSIM_EXPORT int prim_pk_nfd_get_dbl(Packet pk, const char* field, double* value);
/* A field name resolved once, for calls in a loop: the number is the
 * process's for that name, the same in every format and every run, so a
 * call site keeps it in a static. The name is copied. The calls by number
 * behave as those by name, errors included; a null name gives a number
 * that names no field. */
typedef struct {
    int32_t id;
} PrimField;
CELLSIM_EXPORT PrimField prim_pk_nfd_field(const char* field); /* callable outside runs */
CELLSIM_EXPORT int prim_pk_nfd_set_int_id(Packet pk, PrimField field, int value);
CELLSIM_EXPORT int prim_pk_nfd_set_dbl_id(Packet pk, PrimField field, double value);
CELLSIM_EXPORT int prim_pk_nfd_get_int_id(Packet pk, PrimField field, int* value);
CELLSIM_EXPORT int prim_pk_nfd_get_dbl_id(Packet pk, PrimField field, double* value);
CELLSIM_EXPORT int prim_pk_id(Packet pk);
CELLSIM_EXPORT void prim_pk_send(Packet pk, int out_stream);
CELLSIM_EXPORT Packet prim_pk_get(int in_stream); /* null when the input holds nothing */
CELLSIM_EXPORT void prim_pk_destroy(Packet pk);

/* ---- Subqueues of the current queue module ------------------------------ */

CELLSIM_EXPORT double prim_subq_stat(int subq, int stat);             /* stat 0: packet count */
CELLSIM_EXPORT Packet prim_subq_pk_access(int subq, int pos);         /* left in place */
CELLSIM_EXPORT Packet prim_subq_pk_remove(int subq, int pos);         /* null if none */
CELLSIM_EXPORT int prim_subq_pk_insert(int subq, Packet pk, int pos); /* pos -1: tail; 0 stored, nonzero refused */
CELLSIM_EXPORT int prim_subq_count(void);                             /* subqueues 0 .. count-1 exist */

/* ---- Statistics --------------------------------------------------------- */

CELLSIM_EXPORT StatHandle prim_stat_reg(const char* name, int index, int type);
CELLSIM_EXPORT void prim_stat_write(StatHandle stat, double value);
CELLSIM_EXPORT void prim_stat_scalar_write(const char* name, double value);

/* ---- Attributes and topology -------------------------------------------- */

/* Text is copied with `size` as the bound, always terminated. */
CELLSIM_EXPORT int prim_ima_obj_attr_get_str(ObjId obj, const char* name, char* dest, size_t size);
CELLSIM_EXPORT int prim_ima_obj_attr_get_int(ObjId obj, const char* name, int* dest);
CELLSIM_EXPORT int prim_ima_obj_attr_get_flt(ObjId obj, const char* name, float* dest);
CELLSIM_EXPORT int prim_ima_obj_attr_get_dbl(ObjId obj, const char* name, double* dest);
CELLSIM_EXPORT int prim_ima_obj_attr_set(ObjId obj, const char* name, double value);

/* Directions and kinds of the topology coding: */
#define PRIM_TOPO_DIR_IN  0  /* toward an object's near (transmitting) end */
#define PRIM_TOPO_DIR_OUT 1  /* toward its far (receiving) end */
#define PRIM_TOPO_KIND_TX 14 /* a link's transmitter end module */
#define PRIM_TOPO_KIND_RX 15 /* a link's receiver end module */
CELLSIM_EXPORT ObjId prim_topo_assoc(ObjId obj, int direction, int kind, int index);
CELLSIM_EXPORT ObjId prim_topo_parent(ObjId obj);

/* ---- Random numbers and kernel distributions ---------------------------- */

CELLSIM_EXPORT double prim_dist_uniform(double limit);                                /* in [0, limit) */
CELLSIM_EXPORT KernelDist prim_dist_load(const char* name, double arg1, double arg2); /* null if unknown */
CELLSIM_EXPORT double prim_dist_outcome(KernelDist dist);

/* ---- Messages and ending ------------------------------------------------ */

CELLSIM_EXPORT void prim_sim_message(const char* line1, const char* line2);
CELLSIM_EXPORT void prim_sim_end(const char* line1, const char* line2, const char* line3, const char* line4);
CELLSIM_EXPORT void prim_prg_odb_print_major(const char* line, ...); /* lines, null-ended */
CELLSIM_EXPORT void prim_prg_odb_print_minor(const char* line, ...);

/* ---- Process support ---------------------------------------------------- */

extern CELLSIM_EXPORT void* SimI_Mod_State_Ptr;     /* state block of the running process */
extern CELLSIM_EXPORT int SimI_Fsm_Transit_Counter; /* livelock budget, set before each invocation */
extern CELLSIM_EXPORT int SimS_Anim_Active;
extern CELLSIM_EXPORT int SimE_Debug;
extern CELLSIM_EXPORT int SimE_Console_Off; /* 1: the run has no console (runtime/console.cc) */
/* 1: the models compare every fast admission decision with their exact
   route and end the run at the first difference (run --check-decisions) */
extern CELLSIM_EXPORT int SimE_Check_Decisions;
extern CELLSIM_EXPORT int SimI_Debug_Global_Trace;
extern CELLSIM_EXPORT int SimI_Event_Mod_Trace;
extern CELLSIM_EXPORT int SimI_Debug_Pro_Trace;

CELLSIM_EXPORT void sim_pro_err_livelock(void);
CELLSIM_EXPORT void sim_pro_err_transit(const char* state_name, int count);
CELLSIM_EXPORT void sim_obj_aapb_pr_state_update(const char* state_name, int forced, int enter);
CELLSIM_EXPORT int sim_ev_trace_inhibited(void);
CELLSIM_EXPORT void sim_trace_section(const char* line);
CELLSIM_EXPORT void sim_trace_print(const char* line1, const char* line2, const char* line3);
CELLSIM_EXPORT void prim_prg_odb_bkpt(const char* label);
CELLSIM_EXPORT int prim_prg_odb_ltrace_active(const char* label);

/* ---- Lists, strings and model files (prg) ------------------------------- */

/* Elements of lists handed out by the kernel are blocks of
 * prim_prg_mem_alloc; prg_list_free / prim_prg_list_free release them and
 * empty the list; prg_mem_free then releases the list itself. */
CELLSIM_EXPORT KernelList* prg_str_decomp(const char* text, const char* delimiters);
CELLSIM_EXPORT int prg_list_size(KernelList* list);
CELLSIM_EXPORT void* prg_list_access(KernelList* list, int index);
CELLSIM_EXPORT void prg_list_free(KernelList* list);
CELLSIM_EXPORT void prg_mem_free(void* block);
#define PRG_TFILE_PACKET_FORMAT 13
#define PRG_TFILE_DISTRIBUTION  15
CELLSIM_EXPORT KernelList* prg_tfile_name_list_get(int kind);

#define PRIM_LIST_POS_TAIL (-2)
CELLSIM_EXPORT KernelList* prim_prg_list_create(void);
CELLSIM_EXPORT int prim_prg_list_size(KernelList* list);
CELLSIM_EXPORT void* prim_prg_list_access(KernelList* list, int index);
CELLSIM_EXPORT void prim_prg_list_insert(KernelList* list, void* element, int position);
CELLSIM_EXPORT void* prim_prg_list_remove(KernelList* list, int index);
CELLSIM_EXPORT void prim_prg_list_free(KernelList* list);
CELLSIM_EXPORT void* prim_prg_mem_alloc(size_t bytes);
CELLSIM_EXPORT void prim_prg_mem_free(void* block);
CELLSIM_EXPORT KernelList* prim_prg_gdf_read(const char* path); /* null when unreadable */

/* ---- Memory categories, thread data, error reports (vos) ---------------- */

typedef struct VosCategory* VosT_Cm_Obj;
typedef void (*VosT_Init_Proc)(void* block);
CELLSIM_EXPORT int Vos_Catmem_Register(const char* category_name, int block_size, VosT_Init_Proc init,
                                       VosT_Cm_Obj* handle);
CELLSIM_EXPORT void* Vos_Catmem_Alloc(VosT_Cm_Obj handle, int count);
CELLSIM_EXPORT void Vos_Catmem_Dealloc(void* block);
CELLSIM_EXPORT void Vos_Vnop(void* block);

/* The function-call stack that begins every thread's data record. */
#define VOS_FSTACK_SLOTS 1024
typedef struct {
    const char* label;  /* the function's current label text */
    int32_t call_count; /* calls so far, for the whole run */
} VosT_Label_Cell;
typedef struct {
    VosT_Label_Cell* cell; /* owning function's label cell */
    int32_t call_count;    /* the cell's count at this entry */
    int32_t line;          /* position in the running code */
    uint32_t depth;        /* stack depth after the push */
} VosT_Fcall_Record;
typedef struct {
    uint32_t depth;
    VosT_Fcall_Record* table[VOS_FSTACK_SLOTS];
    VosT_Fcall_Record records[VOS_FSTACK_SLOTS];
} VosT_Fstack;

extern CELLSIM_EXPORT int VosS_Mt_Multiple_Threads;
extern CELLSIM_EXPORT void* VosS_Single_Thread_Local_Data_Ptr; /* begins with a VosT_Fstack */
extern CELLSIM_EXPORT uint32_t VosS_Thread_Data_Key;
CELLSIM_EXPORT void* TlsGetValue(uint32_t key);

extern CELLSIM_EXPORT const char* VosI_Package_String;
extern CELLSIM_EXPORT const char* VosS_Fstack_Abnml_Err_String;
extern CELLSIM_EXPORT const char* VosS_Fstack_Std_Err_String;
CELLSIM_EXPORT void Vos_Error_Print(int severity, const char* package, const char* error, const char* line1,
                                    const char* line2);
CELLSIM_EXPORT void Vos_Error_Print_Fstack_Size(int severity, const char* package, const char* error, const char* label,
                                                int unused, uint32_t depth, VosT_Fcall_Record* const* frames);
CELLSIM_EXPORT void Vos_End_Program(void); /* marks the run incomplete, exits with failure */

/* ---- Release marker (sup) ----------------------------------------------- */

/* Referenced by every model library and never called: a library built for
 * another kernel release fails to load, naming this symbol. */
extern CELLSIM_EXPORT int This_File_Was_Compiled_With_Kernel_Release_70;

#ifdef __cplusplus
}
#endif

#endif
