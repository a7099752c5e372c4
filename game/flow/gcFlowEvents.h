#pragma once
// How the game flow raises an event: a context whose initiator is the object
// concerned (nothing else, flag byte 1) and a parameter block holding the
// four arguments. Nothing runs while scripts are disabled.
class cBase;
class gcEvent;

float RunFlowEvent(gcEvent& event, cBase* initiator, float a1 = 0.0f, float a2 = 0.0f, float a3 = 0.0f,
                   float a4 = 0.0f);
