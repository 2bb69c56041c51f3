// The process-support globals the process-model runtime reads and writes:
// state block of the running process, livelock budget, trace switches.
#include "kernel/api/kernel_api.h"

extern "C" {

void* SimI_Mod_State_Ptr = nullptr;
int SimI_Fsm_Transit_Counter = 0;
int SimS_Anim_Active = 0;
int SimE_Debug = 0;
int SimE_Console_Off = 0;
int SimE_Check_Decisions = 0;
int SimI_Debug_Global_Trace = 0;
int SimI_Event_Mod_Trace = 0;
int SimI_Debug_Pro_Trace = 0;

}  // extern "C"
