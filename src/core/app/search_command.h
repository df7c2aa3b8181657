#pragma once

#include <QString>

#include <cstdio>

// `quillmate --search TEXT`: prints each stored conversation that matches, one a line (session
// id, tab, title, tab, snippet), newest first. It only reads the preference file: nothing is
// written, moved or repaired, and no window opens.
namespace SearchCommand {
/// True when the command line asks for --search (looked at before any application object
/// exists: the verb must work without a display).
bool isRequested(int argc, char **argv);
/// Runs the verb for the command line of `QCoreApplication`, which must exist: settings are
/// read as for a normal start (--help, errors), then the search. The exit code.
int runFromCommandLine();
/// 0 when something matched, 1 when nothing did, 2 when the data cannot be read or the query is
/// blank (with a message on `err`).
int run(const QString &query, std::FILE *out, std::FILE *err);
/// The same for the preference file at `path`.
int run(const QString &query, const QString &path, std::FILE *out, std::FILE *err);
} // namespace SearchCommand
