// Counts the GL calls a test binary makes: the GL 1.x entry points are defined here ahead of the library's,
// and the entry points GLEW loads are swapped for counting ones; every call still reaches Mesa.
#pragma once

#include <GL/glew.h>
#include <dlfcn.h>

#include <map>
#include <string>

namespace qvtest {

// Tallies GL calls by name in one shared object, glCalls, which a test reads back. The wrappers,
// whether expanded from QV_COUNTED_GL_FUNCTIONS or installed by countGlewCalls, first hand a name
// to countGl and then forward their arguments to the real function. For the GL 1.x functions that
// target comes from realGl, for the GLEW ones from a pointer saved in namespace glew. A test needs
// the macro expanded in its binary and countGlewCalls run after glewInit; it then sets counting,
// draws, and reads total() or a single name.
struct GlCalls {
    // While false, calls are still forwarded but leave no trace in counts. Switching it off again
    // keeps what was gathered, so a test can stop first and compare afterwards.
    bool counting = false;
    // Keyed by the name the wrapper passes, which is not always the exact GL function. Nothing
    // here empties it: a second measurement in the same process adds to the first unless the test
    // clears it.
    std::map<std::string, int> counts;
    // Sums over all names, so it covers just the wrapped functions; a GL call without a wrapper
    // does not show up. With glEnable at 2 and glUniform at 3 it gives 5.
    int total() const
    {
        int n = 0;
        for(const auto& [name, count] : counts)
            n += count;
        return n;
    }
    int operator[](const std::string& name) const
    {
        // find instead of the map's own operator[], which would insert a zero entry and cannot be
        // used on a const object. A name that was not counted reads as 0.
        auto it = counts.find(name);
        return it == counts.end() ? 0 : it->second;
    }
};

// Inline, so that all source files including this header share one object; with a copy in each,
// the wrappers could count into one and the test read another.
inline GlCalls glCalls;

// Called by the wrappers before they forward. The first counted call of a name creates its entry
// at 0 and raises it to 1.
inline void countGl(const char* name)
{
    if(glCalls.counting)
        ++glCalls.counts[name];
}

// F is the function pointer type of the wanted entry point and must match its signature exactly,
// since the cast is not checked. The macro's wrappers keep the result in a static local, so the
// lookup by name runs on the first call only.
template<class F>
F realGl(const char* name)
{
    // RTLD_NEXT starts the search after the object that makes this call, so it passes over the
    // wrapper of the same name defined in the test binary; finding that one would make the wrapper
    // call itself without end.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// GLEW's pointers for one context; swapped again after every glewInit.
namespace glew {
// These are globals because the replacements must convert to plain function pointers, which only
// lambdas without captures do. They are null until countGlewCalls fills them.
inline PFNGLUSEPROGRAMPROC useProgram;
inline PFNGLUNIFORM1FPROC uniform1f;
inline PFNGLUNIFORM2FPROC uniform2f;
inline PFNGLUNIFORM4FPROC uniform4f;
inline PFNGLUNIFORM1IPROC uniform1i;
inline PFNGLUNIFORMMATRIX3FVPROC uniformMatrix3fv;
inline PFNGLBLENDFUNCSEPARATEPROC blendFuncSeparate;
inline PFNGLBLENDEQUATIONPROC blendEquation;
} // namespace glew

// Expects the pointers as glewInit has just loaded them. Run twice without a glewInit in between,
// it would save the counting functions as the real ones, and each would then call itself.
inline void countGlewCalls()
{
    // All originals are saved before the swaps below, as the replacements reach GL through these
    // copies.
    glew::useProgram = __glewUseProgram;
    glew::uniform1f = __glewUniform1f;
    glew::uniform2f = __glewUniform2f;
    glew::uniform4f = __glewUniform4f;
    glew::uniform1i = __glewUniform1i;
    glew::uniformMatrix3fv = __glewUniformMatrix3fv;
    glew::blendFuncSeparate = __glewBlendFuncSeparate;
    glew::blendEquation = __glewBlendEquation;
    __glewUseProgram = [](GLuint p) { countGl("glUseProgram"), glew::useProgram(p); };
    // The uniform setters share the key "glUniform": one glUniform2f and one glUniformMatrix3fv
    // make glCalls["glUniform"] 2, while glCalls["glUniform2f"] stays 0.
    __glewUniform1f = [](GLint l, GLfloat v) { countGl("glUniform"), glew::uniform1f(l, v); };
    __glewUniform2f = [](GLint l, GLfloat a, GLfloat b) { countGl("glUniform"), glew::uniform2f(l, a, b); };
    __glewUniform4f = [](GLint l, GLfloat a, GLfloat b, GLfloat c, GLfloat d) {
        countGl("glUniform"), glew::uniform4f(l, a, b, c, d);
    };
    __glewUniform1i = [](GLint l, GLint v) { countGl("glUniform"), glew::uniform1i(l, v); };
    // Counts calls, not matrices: an upload with n = 3 adds 1.
    __glewUniformMatrix3fv = [](GLint l, GLsizei n, GLboolean t, const GLfloat* v) {
        countGl("glUniform"), glew::uniformMatrix3fv(l, n, t, v);
    };
    // Has its own key, so it does not add to "glBlendFunc"; a test interested in all blend changes
    // must read both, and "glBlendEquation" too.
    __glewBlendFuncSeparate = [](GLenum a, GLenum b, GLenum c, GLenum d) {
        countGl("glBlendFuncSeparate"), glew::blendFuncSeparate(a, b, c, d);
    };
    __glewBlendEquation = [](GLenum e) { countGl("glBlendEquation"), glew::blendEquation(e); };
}

} // namespace qvtest

// Defined once, in the test file that includes this header.
#define QV_COUNTED_GL_FUNCTIONS                                                                                        \
    extern "C" void glScissor(GLint x, GLint y, GLsizei w, GLsizei h)                                                  \
    {                                                                                                                  \
        qvtest::countGl("glScissor");                                                                                  \
        static auto real = qvtest::realGl<void (*)(GLint, GLint, GLsizei, GLsizei)>("glScissor");                      \
        real(x, y, w, h);                                                                                              \
    }                                                                                                                  \
    extern "C" void glEnable(GLenum cap)                                                                               \
    {                                                                                                                  \
        qvtest::countGl("glEnable");                                                                                   \
        static auto real = qvtest::realGl<void (*)(GLenum)>("glEnable");                                               \
        real(cap);                                                                                                     \
    }                                                                                                                  \
    extern "C" void glDisable(GLenum cap)                                                                              \
    {                                                                                                                  \
        qvtest::countGl("glDisable");                                                                                  \
        static auto real = qvtest::realGl<void (*)(GLenum)>("glDisable");                                              \
        real(cap);                                                                                                     \
    }                                                                                                                  \
    extern "C" void glBlendFunc(GLenum s, GLenum d)                                                                    \
    {                                                                                                                  \
        qvtest::countGl("glBlendFunc");                                                                                \
        static auto real = qvtest::realGl<void (*)(GLenum, GLenum)>("glBlendFunc");                                    \
        real(s, d);                                                                                                    \
    }                                                                                                                  \
    extern "C" void glColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a)                                    \
    {                                                                                                                  \
        qvtest::countGl("glColorMask");                                                                                \
        static auto real = qvtest::realGl<void (*)(GLboolean, GLboolean, GLboolean, GLboolean)>("glColorMask");        \
        real(r, g, b, a);                                                                                              \
    }                                                                                                                  \
    extern "C" void glBindTexture(GLenum target, GLuint texture)                                                       \
    {                                                                                                                  \
        qvtest::countGl("glBindTexture");                                                                              \
        static auto real = qvtest::realGl<void (*)(GLenum, GLuint)>("glBindTexture");                                  \
        real(target, texture);                                                                                         \
    }                                                                                                                  \
    extern "C" void glColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a)                                              \
    {                                                                                                                  \
        qvtest::countGl("glColor4f");                                                                                  \
        static auto real = qvtest::realGl<void (*)(GLfloat, GLfloat, GLfloat, GLfloat)>("glColor4f");                  \
        real(r, g, b, a);                                                                                              \
    }                                                                                                                  \
    extern "C" void glLoadMatrixf(const GLfloat* m)                                                                    \
    {                                                                                                                  \
        qvtest::countGl("glLoadMatrixf");                                                                              \
        static auto real = qvtest::realGl<void (*)(const GLfloat*)>("glLoadMatrixf");                                  \
        real(m);                                                                                                       \
    }
