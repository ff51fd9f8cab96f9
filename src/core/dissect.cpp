#include "core/msg.h"

#include "core/result.h"

// Nothing is recognised as PTP until the frame dissector is in place.
int32_t quorvMsg::Dissect()
{
    return QUORV_RESULT_INVALID_FORMAT;
}
