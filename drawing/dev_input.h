// dev_input.h - input pushed into a device from outside the kit (the
// browser plug-in's window), and the suspension of its dispatch.  The
// kit's own input reaches devices through their window items
// (dev_internal.h); both take the same road through a running wait.
#pragma once

struct DrawDevice;
struct DeviceEvent;

// On the kit's thread: a running wait captures the event; 0 while a modal
// loop runs (the caller posts it again later); dropped while dispatch is
// suspended; otherwise dispatched after any events left by the last wait.
// 1 when taken.
int psdv_PushedInput(DrawDevice* d, const DeviceEvent* e);
// The plug-in's entry points suspend the dispatch of pushed input while
// they rebuild what the device shows.
void dev_SuspendEvents();
void dev_ResumeEvents();
int  dev_EventsSuspended();
