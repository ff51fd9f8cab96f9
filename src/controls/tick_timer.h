// A continuous timer for the windows' polling ticks that, unlike wxTimer, does not make the
// toolkit run its idle pass after every tick. That pass calls every window's own idle work,
// hundreds of windows with a message shown, several times a second in a program that has nothing
// to do. The handler asks for the pass (AskForIdle) when its tick changed what a window shows;
// everything else about the timer is wxTimer's: the owner gets a wxTimerEvent with the timer's id,
// and the event can be made from this timer for a direct call of the handler.
#pragma once

#include <cstdint>

#include <wx/timer.h>

class quorvTickTimer : public wxTimer
{
public:
    quorvTickTimer() = default;
    ~quorvTickTimer() override;

    bool Start(int milliseconds = -1, bool oneShot = wxTIMER_CONTINUOUS) override;
    void Stop() override;
    // Hide wxTimer's, which ask the toolkit's timer that this class never starts.
    bool IsRunning() const { return m_source != 0; }
    int GetInterval() const { return m_interval; }

    // The tick being handled changed something on screen: the toolkit's idle pass runs after it
    // (deferred layouts and list updates, update-UI events).
    void AskForIdle() { m_idleAsked = true; }

    // Ticks delivered by the timer itself (not direct calls) and the idle passes they asked for.
    uint64_t m_ticks = 0;
    uint64_t m_idlePasses = 0;

    // The source's function, as GLib calls it at each tick (data is the timer; returns whether the
    // source goes on). Tests call it to deliver a tick when they choose.
    static int OnTimeout(void* data);

private:
    unsigned m_source = 0;
    int m_interval = 0;
    bool m_oneShot = false;
    bool m_idleAsked = false;
};
