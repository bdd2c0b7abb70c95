#pragma once

#include <string>

// The guest's side of the bench: the FTDI adapter that the host unplugs and plugs back on
// request, the CDC-ACM device that the guest makes itself (a configfs gadget, see
// guest_init.sh), and what the guest can see of its own serial lines.

inline constexpr const char *kAdapterPath = "/dev/ttyUSB0";
inline constexpr const char *kAcmPath = "/dev/ttyACM0";

// Asks the host to pull the adapter and waits until its device node is gone (the kernel has
// hung up every descriptor on it by then); false after 20 s.
bool PullAdapter();
// Asks the host to plug the adapter back and waits until its device opens again.
bool PlugAdapter();

// The CDC-ACM device's pull: its gadget unbound from the controller (returning once the relay
// to psu-sim holds ttyGS0 again), and bound again, as the device these USB ids name (the
// gadget's own by default).
inline constexpr unsigned kGadgetVendor = 0x1d6b, kGadgetProduct = 0x0104;
bool UnbindGadget();
bool BindGadget(unsigned vendor = kGadgetVendor, unsigned product = kGadgetProduct);

// The last SET_CONTROL_LINE_STATE the gadget received (bit 0 DTR, bit 1 RTS), from f_acm's
// debug messages in the kernel log; -1 when there is none.
int LastControlLineState();

// This process's descriptor on the device at this path, also one kept after the device went
// away, or -1. It is the way to look at the line that the serial layer holds without opening
// it again, which would raise DTR and RTS.
int DescriptorOn(const std::string &devicePath);
