#pragma once

#include <QString>

// Which scene-graph backend the window starts with. On a machine without a GPU, OpenGL runs in
// Mesa's software rasteriser (llvmpipe, softpipe): Qt Quick's own software renderer then starts
// about twice as fast and in a third of the memory, and draws the same screens. Anything the user
// chose (QT_QUICK_BACKEND, QSG_RHI_BACKEND) is left alone, and so is a machine with a GPU.
namespace RendererChoice {
enum class Backend { Default, Software };

/// What the choice looks at; gathered by factsOfThisSystem(), made up by tests.
struct Facts
{
    QString quickBackend;     ///< QT_QUICK_BACKEND
    QString rhiBackend;       ///< QSG_RHI_BACKEND
    QString platform;         ///< QT_QPA_PLATFORM
    bool glForcedSoftware = false; ///< LIBGL_ALWAYS_SOFTWARE set to a true value
    bool hasGpuRenderNode = false; ///< a /dev/dri/renderD* node exists
    bool displayIsVirtual = false; ///< an X server without GPU access (Xvfb)
};

Backend choose(const Facts &facts);
/// Cheap: environment variables and a look into /dev/dri, no OpenGL context.
Facts factsOfThisSystem();
} // namespace RendererChoice
