// Headless OpenGL: an EGL context with no surface at all (EGL_KHR_surfaceless_context),
// drawing into a framebuffer object. Mesa's surfaceless platform needs neither X nor a
// GPU; when it is missing the default display is tried.
#include <cstdio>

#include "engine/render.h"

#ifdef __EMSCRIPTEN__
// A browser draws only into its canvas: no offscreen contexts there.
namespace eng {
// Fails for every request and hands back null, so a caller has to cope without a context here; the
// stubs below only complete the class.
std::unique_ptr<OffscreenContext> OffscreenContext::Create(const OffscreenDef&, std::string* error) {
    if (error) *error = "no offscreen OpenGL in a browser";
    return nullptr;
}
// The casts to void count as uses of the private fields, which a compiler may otherwise report as
// unused in this branch.
OffscreenContext::~OffscreenContext() { (void)display_, (void)context_, (void)color_, (void)depth_; }
bool OffscreenContext::MakeCurrent() { return false; }
void OffscreenContext::Resize(int, int) {}
std::string OffscreenContext::rendererName() const { return ""; }
}  // namespace eng
#else

#include <epoxy/egl.h>
#include <epoxy/gl.h>

namespace eng {

namespace {

// Tries the surfaceless platform first and the default display second, and returns a display only
// once eglInitialize has succeeded on it. On failure the reason goes into why and the result is
// EGL_NO_DISPLAY.
EGLDisplay OpenDisplay(std::string& why) {
    // Asked of EGL_NO_DISPLAY, this lists client extensions, which are known before any display is
    // open. An EGL without that feature returns null, which becomes an empty list and leads to the
    // default display.
    const char* clientExts = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    std::string exts = clientExts ? clientExts : "";
    EGLDisplay dpy = EGL_NO_DISPLAY;
    if (exts.find("EGL_MESA_platform_surfaceless") != std::string::npos) {
        dpy = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (dpy != EGL_NO_DISPLAY && eglInitialize(dpy, &major, &minor)) return dpy;
    }
    dpy = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    EGLint major = 0, minor = 0;
    if (dpy != EGL_NO_DISPLAY && eglInitialize(dpy, &major, &minor)) return dpy;
    why = "no EGL display could be initialised";
    return EGL_NO_DISPLAY;
}

}  // namespace

// Builds the context in stages: display, API, config, context, then the framebuffer through
// Resize. Each failing stage gives back what the earlier ones took and returns null. On success
// the new context is left current on the calling thread with its framebuffer bound.
std::unique_ptr<OffscreenContext> OffscreenContext::Create(const OffscreenDef& def, std::string* error) {
    std::string why;
    auto fail = [&](std::string msg) -> std::unique_ptr<OffscreenContext> {
        if (error) *error = std::move(msg);
        return nullptr;
    };
    if (def.width <= 0 || def.height <= 0) return fail("framebuffer size must be positive");

    EGLDisplay dpy = OpenDisplay(why);
    if (dpy == EGL_NO_DISPLAY) return fail(why);
    const char* dpyExts = eglQueryString(dpy, EGL_EXTENSIONS);
    std::string exts = dpyExts ? dpyExts : "";
    // Without this extension a context cannot be made current with EGL_NO_SURFACE, which is the
    // only way this class binds one.
    if (exts.find("EGL_KHR_surfaceless_context") == std::string::npos) {
        eglTerminate(dpy);
        return fail("EGL display lacks EGL_KHR_surfaceless_context");
    }
    // eglCreateContext makes a context for the API bound at that moment, so the desktop API has to
    // be chosen before it.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        eglTerminate(dpy);
        return fail("EGL cannot bind the desktop OpenGL API");
    }

    // EGL_NO_CONFIG_KHR is good enough when either extension allows a context without a config;
    // otherwise one config that can render desktop OpenGL is looked up.
    EGLConfig config = EGL_NO_CONFIG_KHR;
    if (exts.find("EGL_KHR_no_config_context") == std::string::npos &&
        exts.find("EGL_MESA_configless_context") == std::string::npos) {
        const EGLint want[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLint count = 0;
        if (!eglChooseConfig(dpy, want, &config, 1, &count) || count < 1) {
            eglTerminate(dpy);
            return fail("no EGL config for desktop OpenGL");
        }
    }
    const EGLint attrs[] = {
        EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext ctx = eglCreateContext(dpy, config, EGL_NO_CONTEXT, attrs);
    if (ctx == EGL_NO_CONTEXT) {
        char buf[64];
        // eglGetError reports on the most recent EGL call, so it is read before eglTerminate
        // replaces the code.
        std::snprintf(buf, sizeof buf, "eglCreateContext failed (0x%x)", eglGetError());
        eglTerminate(dpy);
        return fail(buf);
    }
    if (!eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx)) {
        eglDestroyContext(dpy, ctx);
        eglTerminate(dpy);
        return fail("eglMakeCurrent failed");
    }

    // From here the object owns the context and its destructor does the cleaning up, which is why
    // the last failure below has no EGL calls of its own.
    std::unique_ptr<OffscreenContext> oc(new OffscreenContext());
    oc->display_ = dpy;
    oc->context_ = ctx;
    glGenFramebuffers(1, &oc->fbo_);
    glGenRenderbuffers(1, &oc->color_);
    glGenRenderbuffers(1, &oc->depth_);
    // Resize allocates the storage and leaves fbo_ bound, and the completeness check after it
    // looks at that binding.
    oc->Resize(def.width, def.height);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return fail("offscreen framebuffer incomplete");
    return oc;
}

OffscreenContext::~OffscreenContext() {
    if (!display_) return;
    auto dpy = static_cast<EGLDisplay>(display_);
    auto ctx = static_cast<EGLContext>(context_);
    // GL names belong to the context that made them. If another context is current, the same
    // numbers could delete its objects, so the deletes are skipped and the names go with their
    // context.
    if (eglGetCurrentContext() == ctx) {
        glDeleteFramebuffers(1, &fbo_);
        glDeleteRenderbuffers(1, &color_);
        glDeleteRenderbuffers(1, &depth_);
    }
    eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(dpy, ctx);
    // The display is shared process-wide by EGL; terminating it would pull the rug from
    // under any other context on it, and a later Create initialises it again anyway.
}

bool OffscreenContext::MakeCurrent() {
    return eglMakeCurrent(static_cast<EGLDisplay>(display_), EGL_NO_SURFACE, EGL_NO_SURFACE,
                          static_cast<EGLContext>(context_));
}

// Needs this context to be current. A size that is not positive is ignored and leaves the old
// storage and the stored size alone.
void OffscreenContext::Resize(int width, int height) {
    if (width <= 0 || height <= 0) return;
    width_ = width;
    height_ = height;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glBindRenderbuffer(GL_RENDERBUFFER, color_);
    // Storage is allocated anew under the same renderbuffer name, so earlier contents are lost and
    // the next user has to draw again.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    // One packed renderbuffer serves both depth and stencil, hence the combined attachment point.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glViewport(0, 0, width, height);
}

std::string OffscreenContext::rendererName() const {
    const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // glGetString can return null, for instance with no current context, and a std::string must
    // not be built from that.
    return r ? r : "";
}

}  // namespace eng

#endif  // __EMSCRIPTEN__
