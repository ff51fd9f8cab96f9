/*
 * Decides from a scrolled window's coming size whether each scroll bar has room, and switches its
 * GTK policy between never and the one first read from the window. The bars' least sizes and the
 * style's frame are asked of GTK anew on each fitting, so a restyled window is judged by its
 * present look. Only the saved policies last between calls.
 */
#include "controls/scroll_bar_fitter.h"

#include <gtk/gtk.h>

#include <wx/window.h>

namespace
{
// What GTK takes off the scrolled window's allocation before it gives the bars their room: the
// margin, border and padding of its style (its frame, when it has one).
wxSize FrameOf(GtkWidget* widget)
{
    GtkStyleContext* style = gtk_widget_get_style_context(widget);
    const GtkStateFlags state = gtk_style_context_get_state(style);
    GtkBorder margin, border, padding;
    gtk_style_context_get_margin(style, state, &margin);
    gtk_style_context_get_border(style, state, &border);
    gtk_style_context_get_padding(style, state, &padding);
    return wxSize(margin.left + margin.right + border.left + border.right + padding.left + padding.right,
                  margin.top + margin.bottom + border.top + border.bottom + padding.top + padding.bottom);
}
} // namespace

void quorvScrollBarFitter::Fit(wxWindow* window, const wxSize& size)
{
    GtkWidget* widget = window ? window->GetHandle() : nullptr;
    if (!widget || !GTK_IS_SCROLLED_WINDOW(widget))
        return;
    GtkScrolledWindow* scrolled = GTK_SCROLLED_WINDOW(widget);
    // Negative means not read yet. Read after a bar was turned off, the policy saved would be
    // GTK_POLICY_NEVER, and the bar would not come back.
    if (m_policies[0] < 0)
    {
        GtkPolicyType sideways, upright;
        gtk_scrolled_window_get_policy(scrolled, &sideways, &upright);
        m_policies[0] = sideways;
        m_policies[1] = upright;
    }
    // A bar the policy hides is only not child-visible: its sizes can still be read.
    GtkWidget* vertical = gtk_scrolled_window_get_vscrollbar(scrolled);
    GtkWidget* horizontal = gtk_scrolled_window_get_hscrollbar(scrolled);
    if (!vertical || !horizontal)
        return;
    gint verticalLength = 0, verticalThickness = 0, horizontalLength = 0, horizontalThickness = 0,
         natural = 0;
    gtk_widget_get_preferred_height(vertical, &verticalLength, &natural);
    gtk_widget_get_preferred_width(vertical, &verticalThickness, &natural);
    gtk_widget_get_preferred_width(horizontal, &horizontalLength, &natural);
    gtk_widget_get_preferred_height(horizontal, &horizontalThickness, &natural);
    // Negative along an axis where the size is less than the frame; the bar along that axis then
    // does not fit.
    const wxSize room = size - FrameOf(widget);
    // Each bar is tested as if the other showed too, so neither result depends on the other: with
    // a least length of 40 and a horizontal bar 14 thick, the vertical bar needs 54 of height.
    const bool verticalFits = room.y >= verticalLength + horizontalThickness;
    const bool horizontalFits = room.x >= horizontalLength + verticalThickness;
    const GtkPolicyType sideways = horizontalFits ? GtkPolicyType(m_policies[0]) : GTK_POLICY_NEVER;
    const GtkPolicyType upright = verticalFits ? GtkPolicyType(m_policies[1]) : GTK_POLICY_NEVER;
    GtkPolicyType sidewaysNow, uprightNow;
    gtk_scrolled_window_get_policy(scrolled, &sidewaysNow, &uprightNow);
    if (sideways != sidewaysNow || upright != uprightNow)
        gtk_scrolled_window_set_policy(scrolled, sideways, upright);
}
