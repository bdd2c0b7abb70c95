#pragma once

// The descriptors this process holds, to show that nothing leaks.
int OpenDescriptorCount();
