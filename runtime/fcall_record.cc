#include "runtime/fcall_record.h"

VosT_Fstack* pm_thread_fstack() {
    void* data = VosS_Mt_Multiple_Threads != 0 ? TlsGetValue(VosS_Thread_Data_Key) : VosS_Single_Thread_Local_Data_Ptr;
    return static_cast<VosT_Fstack*>(data);
}

PmFcallRecord::PmFcallRecord(VosT_Label_Cell* cell) : stack_(pm_thread_fstack()) {
    // Slots are reused modulo the table size, so a chain deeper than the
    // table overwrites its oldest records instead of running off the end.
    uint32_t slot = stack_->depth % VOS_FSTACK_SLOTS;
    record_ = &stack_->records[slot];
    stack_->table[slot] = record_;
    stack_->depth += 1;
    record_->depth = stack_->depth;
    record_->cell = cell;
    cell->call_count += 1;
    record_->call_count = cell->call_count;
    record_->line = 0;
}

PmFcallRecord::~PmFcallRecord() {
    if (record_->depth != stack_->depth) {
        if (record_->depth < stack_->depth) {
            // A callee returned without closing its record.
            Vos_Error_Print_Fstack_Size(1, VosI_Package_String, VosS_Fstack_Std_Err_String, record_->cell->label, 0,
                                        record_->depth, stack_->table);
        } else {
            // A callee closed records below this one.
            Vos_Error_Print(1, VosI_Package_String, VosS_Fstack_Abnml_Err_String, nullptr, nullptr);
        }
        Vos_End_Program();
    }
    stack_->depth -= 1;
}
