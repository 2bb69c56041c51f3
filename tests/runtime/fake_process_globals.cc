// The kernel's process-support globals, defined here until the kernel's
// process core provides them; everything else comes from the kernel.
extern "C" {
void* SimI_Mod_State_Ptr = nullptr;
int SimI_Fsm_Transit_Counter = 0;
int SimS_Anim_Active = 0;
int SimE_Debug = 0;
int SimI_Debug_Global_Trace = 0;
int SimI_Event_Mod_Trace = 0;
int SimI_Debug_Pro_Trace = 0;
}
