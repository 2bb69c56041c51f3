// Function-call records: the per-thread stack of the functions that keep
// records (process functions, init, terminate, svar, and model functions
// such as ss_packet_generate). A record is pushed on entry and closed on
// every return path; closing compares its depth with the stack's and ends
// the program on an imbalance, which only a broken callee can cause.
//
//   static VosT_Label_Cell cell = {"my_function ()", 0};
//   void my_function() {
//       PmFcallRecord record(&cell);   // or PM_FUNCTION_RECORD("my_function ()")
//       ...
//   }                                  // closed here, whatever the path
#ifndef CELLSIM_RUNTIME_FCALL_RECORD_H
#define CELLSIM_RUNTIME_FCALL_RECORD_H

#include "kernel/api/kernel_api.h"

// The calling thread's stack, at the head of its support-library data.
VosT_Fstack* pm_thread_fstack();

class PmFcallRecord {
public:
    explicit PmFcallRecord(VosT_Label_Cell* cell);
    ~PmFcallRecord();
    PmFcallRecord(const PmFcallRecord&) = delete;
    PmFcallRecord& operator=(const PmFcallRecord&) = delete;

    // The position within the running code, read only by error reports:
    // the process functions store the block being run, others leave 0.
    void set_line(int line) { record_->line = line; }

private:
    VosT_Fstack* stack_;
    VosT_Fcall_Record* record_;
};

// Opens a record for the enclosing function with its own static label cell.
#define PM_FUNCTION_RECORD(label_text)                               \
    static VosT_Label_Cell pm_function_label_cell = {label_text, 0}; \
    PmFcallRecord pm_function_record(&pm_function_label_cell)

#endif
