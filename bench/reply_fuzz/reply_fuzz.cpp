// Runs seeded reply-mutation cases in this one process and counts what went wrong. Each case's
// name goes to stderr before it runs, so after a crash the last line names the case.
#include "mutation_run.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>

#include <cstdio>

using namespace ReplyMutations;

namespace {
// Holds the defaults for a run; parse overwrites only the options that are named, and one given
// twice keeps its last value.
struct Options
{
    int cases = 10000;
    std::uint32_t seed = 1;
    int timeoutSeconds = 1;
    double stallShare = 0.01;
};

// Reads the arguments as pairs of option and value. False means that main must stop, and the
// options may then be partly filled in.
bool parse(const QStringList &args, Options &options)
{
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        // Past the end value() gives an empty string, which does not convert to a number, so a
        // trailing "--cases" is refused like "--cases abc".
        const QString value = args.value(i + 1);
        bool ok = i + 1 < args.size();
        if (arg == QLatin1String("--cases"))
            options.cases = value.toInt(&ok);
        else if (arg == QLatin1String("--seed"))
            options.seed = value.toUInt(&ok);
        else if (arg == QLatin1String("--timeout"))
            options.timeoutSeconds = value.toInt(&ok);
        else if (arg == QLatin1String("--stall-share"))
            options.stallShare = value.toDouble(&ok);
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "usage: reply_fuzz [--cases N] [--seed S] [--timeout SECONDS] [--stall-share 0..1]\n");
            return false;
        }
        // Steps over the value: after "--seed 7" at positions 1 and 2, the loop goes on at 3.
        ++i;
    }
    // Zero or negative counts and timeouts are refused here, without the usage text.
    return options.cases > 0 && options.timeoutSeconds > 0;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Options options;
    if (!parse(app.arguments(), options))
        return 2;

    const QList<Case> cases = randomCases(options.cases, options.seed, options.stallShare);
    int hangs = 0, silent = 0, keyShown = 0, redirects = 0;
    QMap<QString, int> perKind;
    QMap<QString, int> failedPerKind;
    qint64 slowestMs = 0;
    QString slowest;
    QElapsedTimer clock;
    clock.start();
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case &c = cases.at(i);
        std::fprintf(stderr, "case %lld/%lld: %s\n", qlonglong(i + 1), qlonglong(cases.size()), qPrintable(c.name()));
        // Flushed before the case runs, or a crash could take the name with it.
        std::fflush(stderr);
        const Outcome outcome = runCase(c, options.timeoutSeconds);
        perKind[kindName(c.kind)] += 1;
        hangs += outcome.ended ? 0 : 1;
        // Only a case that ended can be silent, so a hang is not counted twice. The key and
        // redirect counts are independent of this, and one case may add to several totals.
        silent += outcome.ended && !outcome.visible ? 1 : 0;
        keyShown += outcome.keyShown ? 1 : 0;
        redirects += outcome.redirectFollowed ? 1 : 0;
        if (!outcome.problem().isEmpty()) {
            failedPerKind[kindName(c.kind)] += 1;
            std::printf("FAILED %s: %s\n", qPrintable(c.name()), qPrintable(outcome.problem()));
            // Output sent to a file or pipe is buffered in blocks, so without the flush a later
            // crash would lose this line.
            std::fflush(stdout);
        }
        // Strictly greater, so the first of equally slow cases is the one named.
        if (outcome.elapsedMs > slowestMs) {
            slowestMs = outcome.elapsedMs;
            slowest = c.name();
        }
        if ((i + 1) % 500 == 0) {
            std::printf("... %lld cases, %lld s\n", qlonglong(i + 1), clock.elapsed() / 1000);
            std::fflush(stdout);
        }
    }

    std::printf("\nreply_fuzz: seed %u, request timeout %d s, %lld s in all\n", options.seed, options.timeoutSeconds,
                clock.elapsed() / 1000);
    std::printf("cases run:          %lld\n", qlonglong(cases.size()));
    std::printf("crashes:            0 (a crash ends the program; stderr's last line names its case)\n");
    std::printf("hangs:              %d (busy after the timeout + 5 s)\n", hangs);
    std::printf("silent outcomes:    %d\n", silent);
    std::printf("key appearances:    %d\n", keyShown);
    std::printf("redirects followed: %d\n", redirects);
    std::printf("slowest case:       %lld ms (%s)\n", slowestMs, qPrintable(slowest));
    std::printf("cases per kind (failed):\n");
    // QMap iterates in key order, so the kinds come out sorted by name. A kind without failures
    // has no entry in failedPerKind, and value() then gives 0.
    for (auto it = perKind.cbegin(); it != perKind.cend(); ++it)
        std::printf("  %-18s %6d (%d)\n", qPrintable(it.key()), it.value(), failedPerKind.value(it.key()));
    // The exit status follows the four totals: 0 if all are zero, 1 otherwise. Refused arguments
    // have already returned 2, so a script can tell the two apart.
    return hangs + silent + keyShown + redirects == 0 ? 0 : 1;
}
