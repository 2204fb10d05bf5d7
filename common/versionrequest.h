// VersionRequest: how TQ-MA1 and TQ-MA2 answer a command line of exactly one argument: "--version"
// (case-sensitive) prints the version text, anything else "Invalid argument.", each with a line
// end on standard output; the program then ends with status 0 before it creates its application
// object.
#ifndef VERSIONREQUEST_H
#define VERSIONREQUEST_H

class VersionRequest
{
public:
    // True when the command line was such a request and has been answered.
    static bool answer(int argc, char *argv[]);
};

#endif // VERSIONREQUEST_H
