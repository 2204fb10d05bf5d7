#include "privatemounts.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sched.h>
#include <sys/mount.h>

bool enterPrivateMounts()
{
    if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
        return true;
    std::fprintf(stderr, "mount namespace: %s\n", std::strerror(errno));
    return false;
}
