#pragma once
// The command line of the vocadia executable: add, list, remove, import, export, follow,
// unfollow, following and --help as the first word. Every other command line starts the
// calendar as before. The verbs run without a window, through the same store functions,
// checks and lock as the Appointment Manager, so they work while the calendar runs.

#include <QStringList>
#include <QTextStream>

namespace Cli {

// Exit statuses.
enum Status { Done = 0, Refused = 1, Usage = 2 };

// True when the first argument after the program name is one of the verbs.
bool isCommand(int argc, char *argv[]);

// Runs arguments (without the program name). Results go to out, messages and refusals to
// err; in gives a password for --password-stdin.
int run(const QStringList &arguments, QTextStream &out, QTextStream &err, QTextStream &in);

// main() for a command line: a QCoreApplication, then run().
int main(int argc, char *argv[]);

} // namespace Cli
