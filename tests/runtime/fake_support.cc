// Stand-in for the kernel's process globals and support library until the
// kernel provides them: globals, thread data, memory categories, function-
// stack error prints and program end.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/kernel_api.h"

namespace {
// The one function stack for the whole program: the single-thread pointer and TlsGetValue both
// lead to it, whatever key is asked for.
VosT_Fstack single_thread_stack;
struct Category {
    int size;
};
}  // namespace

extern "C" {
void* SimI_Mod_State_Ptr = nullptr;
int SimI_Fsm_Transit_Counter = 0;
int SimS_Anim_Active = 0;
int SimE_Debug = 0;
int SimI_Debug_Global_Trace = 0;
int SimI_Event_Mod_Trace = 0;
int SimI_Debug_Pro_Trace = 0;

int VosS_Mt_Multiple_Threads = 0;
void* VosS_Single_Thread_Local_Data_Ptr = &single_thread_stack;
uint32_t VosS_Thread_Data_Key = 0;
void* TlsGetValue(uint32_t) { return &single_thread_stack; }

const char* VosI_Package_String = "vos";
const char* VosS_Fstack_Abnml_Err_String = "function stack is abnormal";
const char* VosS_Fstack_Std_Err_String = "function stack depth mismatch";

// The handle is really a pointer to a Category that remembers the block size, which
// Vos_Catmem_Alloc casts back. Each registration is also logged to stderr.
int Vos_Catmem_Register(const char* category_name, int block_size, VosT_Init_Proc, VosT_Cm_Obj* handle) {
    std::fprintf(stderr, "register %s %d\n", category_name, block_size);
    *handle = reinterpret_cast<VosT_Cm_Obj>(new Category{block_size});
    return 0;
}
// Returns zeroed memory for count blocks: a category of size 32 and a count of 4 give 128 bytes.
// The handle must come from Vos_Catmem_Register.
void* Vos_Catmem_Alloc(VosT_Cm_Obj handle, int count) {
    return std::calloc(static_cast<size_t>(count), static_cast<size_t>(reinterpret_cast<Category*>(handle)->size));
}
void Vos_Catmem_Dealloc(void* block) { std::free(block); }
void Vos_Vnop(void*) {}

// Prints and returns, so the caller carries on after an error; only Vos_End_Program stops the
// process.
void Vos_Error_Print(int, const char* package, const char* error, const char*, const char*) {
    std::fprintf(stderr, "%s: %s\n", package, error);
}
void Vos_Error_Print_Fstack_Size(int, const char* package, const char* error, const char* label, int, uint32_t depth,
                                 VosT_Fcall_Record* const*) {
    std::fprintf(stderr, "%s: %s: %s at depth %u\n", package, error, label, depth);
}
// Exits with status 1, so a parent process can tell this from a normal end.
void Vos_End_Program(void) { std::exit(1); }

int This_File_Was_Compiled_With_Kernel_Release_70 = 70;
}
