// BufferedMessageOutput: the process's Qt message output to standard error, in large blocks.
//
// Contract:
// - install() replaces Qt's default message handler for the whole process. Every message keeps
//   the text that the default output writes (qFormatLogMessage, so QT_MESSAGE_PATTERN still
//   applies) and its order; only the writing changes: messages go through a BufferedWriter to
//   standard error, in blocks.
// - A block is written at the latest a short moment (BufferedWriter::flushDelayMs) after its first
//   message, at once when the buffer holds BufferedWriter::blockBytes, by flush() (the agent calls
//   it when a sheet is done), at exit (std::exit or the end of main) and before a fatal message
//   ends the process.
// - Any thread may write messages and call flush(); a message written while the output is not
//   installed (before install, after exit) is written at once.
// - Not for a process that ends through _exit or a crash: what is buffered then is lost.
#ifndef BUFFEREDMESSAGEOUTPUT_H
#define BUFFEREDMESSAGEOUTPUT_H

class BufferedMessageOutput
{
public:
    // Installs the handler and starts the writer thread; a second call does nothing.
    static void install();
    // Writes what is buffered now and returns once it is written.
    static void flush();
};

#endif // BUFFEREDMESSAGEOUTPUT_H
