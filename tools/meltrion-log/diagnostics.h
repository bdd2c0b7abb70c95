#pragma once

#include <string>

// How much a line on standard error matters; under the journal it becomes the line's priority.
enum class Severity { Error, Warning, Note };

// Whether a line carries the time stamp of the CSV rows, so that it can be matched to the
// readings around it. Usage errors carry none: they come before any reading.
enum class Stamp { Time, None };

// Standard error has one writer, below. Its lines go out whole, one write each, so that lines
// from two threads never run into each other. When standard error is the journal, each line
// starts with its sd-daemon priority ("<3>" error, "<4>" warning, "<6>" note) and carries no
// time stamp, since the journal stamps every line itself; elsewhere a stamped line starts with
// the UTC time.

// Writes the message as a stamped line and returns it behind its time stamp, as standard error
// shows it outside the journal: the form in which the broker gets a tick's error, with the
// same moment.
std::string report(Severity severity, const std::string &message);

// An error that goes nowhere else.
inline void diagnose(const std::string &message) { report(Severity::Error, message); }

// A usage error in the form of the GNU tools, with no time stamp:
//   meltrion-log: --interval '100ms': shorter than 250ms
//   Try 'meltrion-log --help' for more information.
void reportUsageError(const std::string &reason);

// A line as standard error gets it, without its newline: `journal` says whether standard error
// is the journal, `time` is the stamp to use.
std::string diagnosticLine(Severity severity, Stamp stamp, const std::string &message, bool journal,
                           const std::string &time);

// Whether `journalStream`, the value of JOURNAL_STREAM ("device:inode", as systemd sets it
// when it connects a service's standard error to the journal), names the stream open on `fd`.
// A variable inherited by a program whose standard error went elsewhere names another stream.
bool isJournalStream(const char *journalStream, int fd);
