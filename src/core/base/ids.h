// Command ids that the model and the windows share: the ids of the notices that travel from the
// capture threads and the device views to the windows that report them.
#pragma once

enum quorvCommandId : int
{
    ID_START_CAPTURE = 10999,
    ID_OPEN_CAPTURE_FILE = 13130,
    ID_MESSAGE_SELECTED = 13502,
    ID_NETWORK_EVENT = 15500,
    ID_DEVICE_ADDED = 31000,
    ID_DEVICE_MASTER_CHANGED = 31002,
    ID_DEVICE_REMOVED = 31004,
    ID_DEVICE_FILTER_CHANGED = 31008,
    ID_DEVICE_STATE_CHANGED = 31009,
    ID_DEVICE_TYPE_CHANGED = 31010,
};
