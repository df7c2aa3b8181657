#include "renderer_choice.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>

namespace {
// The local X server of display `number` is Xvfb or Xvnc: its lock file holds its process id.
bool xServerIsVirtual(const QString &number)
{
    QFile lock(QStringLiteral("/tmp/.X%1-lock").arg(number));
    if (!lock.open(QIODevice::ReadOnly))
        return false;
    const QByteArray pid = lock.readAll().trimmed();
    QFile comm(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(pid)));
    if (pid.isEmpty() || !comm.open(QIODevice::ReadOnly))
        return false;
    const QByteArray name = comm.readAll().trimmed();
    return name == "Xvfb" || name == "Xvnc";
}
} // namespace

namespace RendererChoice {
Backend choose(const Facts &facts)
{
    if (!facts.quickBackend.isEmpty() || !facts.rhiBackend.isEmpty())
        return Backend::Default; // the user's choice
    const QString platform = facts.platform.section(QLatin1Char(':'), 0, 0);
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return Backend::Default; // software already, by the platform
    if (facts.glForcedSoftware || facts.displayIsVirtual || !facts.hasGpuRenderNode)
        return Backend::Software;
    return Backend::Default;
}

Facts factsOfThisSystem()
{
    Facts facts;
    facts.quickBackend = qEnvironmentVariable("QT_QUICK_BACKEND");
    facts.rhiBackend = qEnvironmentVariable("QSG_RHI_BACKEND");
    facts.platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    const QByteArray forced = qgetenv("LIBGL_ALWAYS_SOFTWARE");
    facts.glForcedSoftware = !forced.isEmpty() && forced != "0" && forced.toLower() != "false";
    facts.hasGpuRenderNode = !QDir(QStringLiteral("/dev/dri"))
                                  .entryList({ QStringLiteral("renderD*") }, QDir::System | QDir::Files)
                                  .isEmpty();
    // Xvfb and Xvnc have no GPU access whatever the machine has: Mesa draws OpenGL in software.
    // Xvfb's display socket gives nothing away; the X server's own lock file names it.
    const QString display = qEnvironmentVariable("DISPLAY");
    if (!display.isEmpty() && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        const QString number = display.section(QLatin1Char(':'), 1).section(QLatin1Char('.'), 0, 0);
        facts.displayIsVirtual = !number.isEmpty() && xServerIsVirtual(number);
    }
    return facts;
}
} // namespace RendererChoice
