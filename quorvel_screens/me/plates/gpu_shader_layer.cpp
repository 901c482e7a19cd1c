/*
 * Runs fragment programs on an offscreen OpenGL context and copies the result into a QImage. The
 * first load tries to make the context; if that fails, this load and later ones go to the
 * processor's layer. Otherwise each load compiles on a later turn of the event loop and hands back
 * a program that shares ownership of the context, so it can outlive the layer. Running a program
 * sizes the shared framebuffer to the target, draws one rectangle over it and reads the pixels
 * back. The programs share one GL state, so a run sets up its own viewport, uniforms and corners.
 */
#include "quorvel_screens/me/plates/gpu_shader_layer.h"

#include <QFile>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTimer>

#include <algorithm>

namespace quorvel::plates {

// One context, its surface and the framebuffer every program draws into.
class GpuContext {
public:
    bool make() {
        _context = std::make_unique<QOpenGLContext>();
        if (!_context->create())
            return false;
        _surface = std::make_unique<QOffscreenSurface>();
        // The surface takes the format the context really got, because the two must be compatible
        // for the context to be made current on it.
        _surface->setFormat(_context->format());
        _surface->create();
        if (!_surface->isValid() || !_context->makeCurrent(_surface.get()))
            return false;
        // Fetched only once the context is current. After an earlier failure `_gl` stays null,
        // which tells the destructor that there are no GL objects to delete.
        _gl = _context->functions();
        _gl->glGenFramebuffers(1, &_frame);
        _gl->glGenTextures(1, &_colour);
        _renderer = QString::fromLatin1(reinterpret_cast<const char *>(_gl->glGetString(GL_RENDERER)));
        _context->doneCurrent();
        return _frame != 0 && _colour != 0;
    }

    ~GpuContext() {
        // GL objects can be deleted only while their context is current, so this happens before
        // the members themselves are destroyed.
        if (!_gl || !_context->makeCurrent(_surface.get()))
            return;
        for (const GLuint p : _programs)
            _gl->glDeleteProgram(p);
        _gl->glDeleteFramebuffers(1, &_frame);
        _gl->glDeleteTextures(1, &_colour);
        if (_mask)
            _gl->glDeleteTextures(1, &_mask);
        _context->doneCurrent();
    }

    QString renderer() const { return _renderer; }

    // The linked program of the common lines and the asset's, or 0.
    GLuint compile(const QByteArray &common, const QByteArray &own) {
        if (!current())
            return 0;
        const GLuint vertex = shader(GL_VERTEX_SHADER, "attribute vec2 corner;\n"
                                                       "void main() { gl_Position = vec4(corner, 0.0, 1.0); }\n");
        // The `#line` directive restarts the numbering after the common text, so a driver's
        // messages count lines within the asset's own source.
        const GLuint fragment = shader(GL_FRAGMENT_SHADER, common + "\n#line 1\n" + own);
        GLuint program = 0;
        if (vertex && fragment) {
            program = _gl->glCreateProgram();
            _gl->glAttachShader(program, vertex);
            _gl->glAttachShader(program, fragment);
            // A binding takes effect only at the next link, so it must come before it. It lets run
            // use location 0 without asking for it.
            _gl->glBindAttribLocation(program, 0, "corner");
            _gl->glLinkProgram(program);
            GLint linked = 0;
            _gl->glGetProgramiv(program, GL_LINK_STATUS, &linked);
            if (!linked) {
                _gl->glDeleteProgram(program);
                program = 0;
            }
        }
        // GL ignores a name of 0, so a shader that failed needs no check here. One attached to a
        // linked program lives on until that program is deleted.
        _gl->glDeleteShader(vertex);
        _gl->glDeleteShader(fragment);
        if (program)
            _programs.push_back(program);
        return program;
    }

    // Draws the program over the whole target and reads it back into it.
    void run(GLuint program, QImage &target, std::span<const float> u, double ratio, const QImage *mask) {
        const int w = target.width(), h = target.height();
        // Each of these cases leaves the target untouched. The format matters because the read
        // back writes four bytes a pixel straight into the image's memory.
        if (w < 1 || h < 1 || u.empty() || target.format() != QImage::Format_ARGB32_Premultiplied || !current())
            return;
        fitFrame(w, h);
        _gl->glViewport(0, 0, w, h);
        // Without blending the output replaces what the last run left in the framebuffer, so no
        // clear is needed.
        _gl->glDisable(GL_BLEND);
        _gl->glUseProgram(program);
        // At most 16 floats are passed on. A uniform the program does not use has location -1,
        // which GL ignores.
        _gl->glUniform1fv(_gl->glGetUniformLocation(program, "u"), GLsizei(std::min<std::size_t>(u.size(), 16)), u.data());
        bindMask(program, mask);
        _gl->glUniform1f(_gl->glGetUniformLocation(program, "ratio"), float(ratio));
        static const GLfloat corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        // With no buffer bound, the pointer below is read as an address in memory; with one bound
        // it would be taken as an offset into that buffer.
        _gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
        _gl->glEnableVertexAttribArray(0);
        _gl->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, corners);
        _gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        _gl->glDisableVertexAttribArray(0);
        // The programs write blue, green, red, alpha: the picture's own bytes,
        // and row 0 is the picture's top.
        _gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
        // A row is w * 4 bytes, which is always a multiple of 4, so rows follow each other exactly
        // as in the image. `bits()` first gives the target its own copy if its pixels are shared.
        _gl->glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, target.bits());
        // The context stays current between runs: the widgets paint without
        // one, and making it current again each run costs a driver round.
    }

private:
    // A name's letters on texture unit 1, sampled as they lie: row 0 is
    // their top, as in the picture.
    void bindMask(GLuint program, const QImage *mask) {
        if (!mask || mask->isNull())
            return;
        const QImage m = mask->convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (!_mask)
            _gl->glGenTextures(1, &_mask);
        _gl->glActiveTexture(GL_TEXTURE1);
        _gl->glBindTexture(GL_TEXTURE_2D, _mask);
        _gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        _gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, m.width(), m.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, m.constBits());
        // The default minifying filter expects mipmaps, and none are uploaded, so without this the
        // texture would be incomplete and could not be sampled properly.
        _gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        _gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        _gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        _gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        _gl->glUniform1i(_gl->glGetUniformLocation(program, "mask"), 1);
        // fitFrame binds the colour texture on whichever unit is active. Left on unit 1, a change
        // of size would replace the mask there.
        _gl->glActiveTexture(GL_TEXTURE0);
    }

    bool current() {
        // Other code may have made its own context current since the last run, so this is asked
        // before each use.
        return QOpenGLContext::currentContext() == _context.get() || _context->makeCurrent(_surface.get());
    }

    GLuint shader(GLenum kind, const QByteArray &source) {
        const GLuint s = _gl->glCreateShader(kind);
        const char *text = source.constData();
        const GLint length = GLint(source.size());
        _gl->glShaderSource(s, 1, &text, &length);
        _gl->glCompileShader(s);
        GLint compiled = 0;
        _gl->glGetShaderiv(s, GL_COMPILE_STATUS, &compiled);
        if (!compiled) {
            _gl->glDeleteShader(s);
            return 0;
        }
        return s;
    }

    void fitFrame(int w, int h) {
        _gl->glBindFramebuffer(GL_FRAMEBUFFER, _frame);
        // The storage is kept between runs of the same size. The size starts at 0 by 0, so the
        // first run always allocates and attaches it; switching between two sizes allocates at
        // each switch.
        if (w == _w && h == _h)
            return;
        _gl->glBindTexture(GL_TEXTURE_2D, _colour);
        _gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        _gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        _gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        _gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _colour, 0);
        _w = w;
        _h = h;
    }

    // Declared before the surface, so it is destroyed after it.
    std::unique_ptr<QOpenGLContext> _context;
    std::unique_ptr<QOffscreenSurface> _surface;
    QOpenGLFunctions *_gl = nullptr;
    GLuint _frame = 0, _colour = 0, _mask = 0;
    int _w = 0, _h = 0;
    std::vector<GLuint> _programs;
    QString _renderer;
};

namespace {

class GpuProgram : public FragmentProgram {
public:
    GpuProgram(std::shared_ptr<GpuContext> gpu, GLuint program, bool soft)
        : _gpu(std::move(gpu)), _program(program), _soft(soft) {}
    // The cosmetics' soft light, as on the processor: one pixel a point,
    // smoothed up. Plates and names run at the screen's ratio.
    double runRatio(double screenRatio) const override { return _soft ? std::min(screenRatio, 1.0) : screenRatio; }
    void run(QImage &target, std::span<const float> u, double ratio, const QImage *mask) const override {
        _gpu->run(_program, target, u, ratio, mask);
    }

private:
    std::shared_ptr<GpuContext> _gpu;
    GLuint _program;
    bool _soft;
};

} // namespace

// An empty function is replaced by the bundled lookup, so load can call the sources without
// checking.
GpuShaderLayer::GpuShaderLayer(Sources sources, bool tryContext)
    : _sources(sources ? std::move(sources) : Sources(&GpuShaderLayer::bundled)), _tryContext(tryContext) {}

GpuShaderLayer::~GpuShaderLayer() = default;

std::optional<QByteArray> GpuShaderLayer::bundled(const QString &asset) {
    QFile file(QStringLiteral(":/assets/") + asset);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

bool GpuShaderLayer::ensureContext() {
    if (!_tried) {
        // Marked before the attempt, so a failure is not retried on each load and the choice
        // between card and processor stays fixed.
        _tried = true;
        auto gpu = std::make_shared<GpuContext>();
        if (_tryContext && gpu->make())
            _gpu = std::move(gpu);
    }
    return bool(_gpu);
}

bool GpuShaderLayer::onGpu() const { return bool(_gpu); }

QString GpuShaderLayer::renderer() const { return _gpu ? _gpu->renderer() : QString(); }

void GpuShaderLayer::load(const QString &asset, QObject *context, std::function<void(ProgramRef)> done) {
    if (!ensureContext()) {
        _cpu.load(asset, context, std::move(done));
        return;
    }
    // Compiled on a later turn, as a driver's answer would come.
    QTimer::singleShot(0, context, [asset, sources = _sources, gpu = _gpu, done = std::move(done)] {
        const std::optional<QByteArray> common = sources(QStringLiteral("shaders/common.glsl"));
        const std::optional<QByteArray> own =
            asset.startsWith(QStringLiteral("shaders/")) && asset.endsWith(QStringLiteral(".frag"))
                ? sources(asset)
                : std::nullopt;
        // A missing source or a failed compile ends in a null program, not in the processor's
        // version. Earlier loads are not remembered, so loading an asset twice compiles it twice.
        const GLuint program = common && own ? gpu->compile(*common, *own) : 0;
        // The cosmetics' soft light; plates and names (the glowing one too)
        // keep their letters and edges sharp at the screen's ratio.
        const bool soft = asset.startsWith(QStringLiteral("shaders/decorations/")) || asset.startsWith(QStringLiteral("shaders/effects/"));
        done(program ? std::make_shared<const GpuProgram>(gpu, program, soft) : nullptr);
    });
}

} // namespace quorvel::plates
