// The program's rights when run by an ordinary user to whom the program file lends capabilities
// (setcap). Live capture needs CAP_NET_RAW alone; the toolkit loads modules named by the
// environment and by the desktop's settings (GTK_MODULES, input methods, themes), so any other
// capability left would be lent to code the user chooses.
#pragma once

// Keeps CAP_NET_RAW, when held, and gives up every other capability at once: the permitted,
// effective and inheritable sets keep CAP_NET_RAW at most, the ambient set is emptied, and the
// bounding set keeps CAP_NET_RAW alone when the process may change it (CAP_SETPCAP held). A run as
// root (real or effective user id 0) is left as it is. False, with errno set, when a capability
// could not be given up: the program must not go on.
bool quorvKeepOnlyCaptureRights();
