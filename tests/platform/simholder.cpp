// tq5simholder TYPE ADDRESS SERIAL: connects to a simulated instrument, prints "connected STATUS",
// waits for a line or the end of standard input, disconnects and prints "disconnected STATUS".
#include "TQ5SDK.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc != 4)
        return 2;
    tTQ5_DeviceInfo device;
    std::memset(&device, 0, sizeof device);
    device.connectionType = std::atoi(argv[1]);
    std::memcpy(device.address, argv[2], strnlen(argv[2], sizeof device.address));
    std::memcpy(device.serialNumber, argv[3], strnlen(argv[3], sizeof device.serialNumber));
    std::printf("connected %d\n", TQ5_MAConnect(&device, "holder"));
    std::fflush(stdout);
    char line[64];
    if (!std::fgets(line, sizeof line, stdin))
        line[0] = 0;
    std::printf("disconnected %d\n", TQ5_Disconnect());
    return 0;
}
