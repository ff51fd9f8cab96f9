/*
 * Drives wxTimer notifications from a GLib timeout source, whose id in m_source is zero while the
 * timer is stopped.
 */
#include "controls/tick_timer.h"

#include <glib.h>

#include <wx/app.h>

quorvTickTimer::~quorvTickTimer()
{
    Stop();
}

bool quorvTickTimer::Start(int milliseconds, bool oneShot)
{
    Stop();
    // Zero or less, as with the default -1, reuses the interval of an earlier start.
    if (milliseconds > 0)
        m_interval = milliseconds;
    if (m_interval <= 0)
        return false;
    m_oneShot = oneShot;
    m_source = g_timeout_add(static_cast<guint>(m_interval), reinterpret_cast<GSourceFunc>(&quorvTickTimer::OnTimeout),
                             this);
    return m_source != 0;
}

void quorvTickTimer::Stop()
{
    if (m_source == 0)
        return;
    g_source_remove(m_source);
    m_source = 0;
}

int quorvTickTimer::OnTimeout(void* data)
{
    auto* timer = static_cast<quorvTickTimer*>(data);
    const unsigned source = timer->m_source;
    // Cleared before Notify, so the handler can restart a one-shot without Stop removing the
    // source now running.
    if (timer->m_oneShot)
        timer->m_source = 0;
    ++timer->m_ticks;
    timer->m_idleAsked = false;
    // wxTimer::Notify sends the wxTimerEvent to the owner; the handler may stop or restart the
    // timer, which ends this source.
    timer->Notify();
    if (timer->m_idleAsked)
    {
        timer->m_idleAsked = false;
        ++timer->m_idlePasses;
        wxWakeUpIdle();
    }
    // A restart in the handler stores a new id, so the old source ends here.
    return !timer->m_oneShot && timer->m_source == source ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}
