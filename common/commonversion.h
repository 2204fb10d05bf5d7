#ifndef COMMONVERSION_H
#define COMMONVERSION_H

// Version text of every program of the terminal.
#define TQ_VERSION_TEXT "1.1.1.3"

#endif // COMMONVERSION_H
