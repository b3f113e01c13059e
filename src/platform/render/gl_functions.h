/*
 * Keeps the GL entry points in a macro list that is expanded once to declare the pointer members
 * of Functions and once in load to fill them, so declaration and lookup cannot drift apart. The
 * owner of a context calls load first, with that context current, and goes on only if it returns
 * true. After that the passes reach GL through the table, as in c_.gl.UseProgram(...), without
 * testing pointers at the call.
 */
#pragma once
// The OpenGL 3.3 core functions the renderer uses, loaded through a caller-supplied loader
// (SDL_GL_GetProcAddress in the window). One table per context, owned by the renderer, so
// nothing here is process-wide. Apart from glClearDepth (glClearDepthf there) every function
// is also in OpenGL ES 3.0.

#include <functional>
#include <string>

#include <GL/glcorearb.h>

namespace sf::gl {

// An entry pairs the pointer type from glcorearb.h with the GL name less its gl prefix.
// X(PFNGLCLEARDEPTHPROC, ClearDepth) becomes the member ClearDepth and a lookup of "glClearDepth",
// so the spelling must match GL's exactly. The type must match too: load uses reinterpret_cast, so
// the compiler accepts a wrong pairing. Adding an entry makes that function a requirement, as load
// fails without it. Lines before the last need their trailing backslash, and a // comment between
// entries would swallow the rest of the list.
#define SITEFALL_GL_FUNCTIONS(X)                                      \
  X(PFNGLGETERRORPROC, GetError)                                      \
  X(PFNGLGETSTRINGPROC, GetString)                                    \
  X(PFNGLGETINTEGERVPROC, GetIntegerv)                                \
  X(PFNGLENABLEPROC, Enable)                                          \
  X(PFNGLDISABLEPROC, Disable)                                        \
  X(PFNGLBLENDFUNCPROC, BlendFunc)                                    \
  X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)                    \
  X(PFNGLDEPTHFUNCPROC, DepthFunc)                                    \
  X(PFNGLDEPTHMASKPROC, DepthMask)                                    \
  X(PFNGLCOLORMASKPROC, ColorMask)                                    \
  X(PFNGLCULLFACEPROC, CullFace)                                      \
  X(PFNGLFRONTFACEPROC, FrontFace)                                    \
  X(PFNGLPOLYGONOFFSETPROC, PolygonOffset)                            \
  X(PFNGLVIEWPORTPROC, Viewport)                                      \
  X(PFNGLSCISSORPROC, Scissor)                                        \
  X(PFNGLCLEARCOLORPROC, ClearColor)                                  \
  X(PFNGLCLEARDEPTHPROC, ClearDepth)                                  \
  X(PFNGLCLEARPROC, Clear)                                            \
  X(PFNGLPIXELSTOREIPROC, PixelStorei)                                \
  X(PFNGLREADPIXELSPROC, ReadPixels)                                  \
  X(PFNGLFINISHPROC, Finish)                                          \
  X(PFNGLGENTEXTURESPROC, GenTextures)                                \
  X(PFNGLDELETETEXTURESPROC, DeleteTextures)                          \
  X(PFNGLBINDTEXTUREPROC, BindTexture)                                \
  X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                  \
  X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                            \
  X(PFNGLTEXPARAMETERIPROC, TexParameteri)                            \
  X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                            \
  X(PFNGLGENERATEMIPMAPPROC, GenerateMipmap)                          \
  X(PFNGLGENBUFFERSPROC, GenBuffers)                                  \
  X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                            \
  X(PFNGLBINDBUFFERPROC, BindBuffer)                                  \
  X(PFNGLBUFFERDATAPROC, BufferData)                                  \
  X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                            \
  X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                        \
  X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                  \
  X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                        \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)        \
  X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                \
  X(PFNGLVERTEXATTRIBDIVISORPROC, VertexAttribDivisor)                \
  X(PFNGLDRAWELEMENTSPROC, DrawElements)                              \
  X(PFNGLDRAWELEMENTSINSTANCEDPROC, DrawElementsInstanced)            \
  X(PFNGLDRAWARRAYSPROC, DrawArrays)                                  \
  X(PFNGLCREATESHADERPROC, CreateShader)                              \
  X(PFNGLSHADERSOURCEPROC, ShaderSource)                              \
  X(PFNGLCOMPILESHADERPROC, CompileShader)                            \
  X(PFNGLGETSHADERIVPROC, GetShaderiv)                                \
  X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                      \
  X(PFNGLDELETESHADERPROC, DeleteShader)                              \
  X(PFNGLCREATEPROGRAMPROC, CreateProgram)                            \
  X(PFNGLATTACHSHADERPROC, AttachShader)                              \
  X(PFNGLDETACHSHADERPROC, DetachShader)                              \
  X(PFNGLLINKPROGRAMPROC, LinkProgram)                                \
  X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                              \
  X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                    \
  X(PFNGLUSEPROGRAMPROC, UseProgram)                                  \
  X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                            \
  X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                  \
  X(PFNGLUNIFORM1IPROC, Uniform1i)                                    \
  X(PFNGLUNIFORM1FPROC, Uniform1f)                                    \
  X(PFNGLUNIFORM2FPROC, Uniform2f)                                    \
  X(PFNGLUNIFORM3FPROC, Uniform3f)                                    \
  X(PFNGLUNIFORM4FPROC, Uniform4f)                                    \
  X(PFNGLUNIFORM3FVPROC, Uniform3fv)                                  \
  X(PFNGLUNIFORM4FVPROC, Uniform4fv)                                  \
  X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)                      \
  X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                        \
  X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                  \
  X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                        \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)              \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)          \
  X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers)                      \
  X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers)                \
  X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)                      \
  X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage)                \
  X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, RenderbufferStorageMultisample) \
  X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)        \
  X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                        \
  X(PFNGLDRAWBUFFERSPROC, DrawBuffers)                                \
  X(PFNGLREADBUFFERPROC, ReadBuffer)

// The members are plain function pointers, so gl.Clear(mask) reads like a method call but jumps
// through the stored address. They start null, and calling one before a successful load is
// undefined behaviour. The table owns no GL objects and needs no teardown; the addresses belong to
// the context they were loaded for, so a new context needs a fresh load.
struct Functions {
// The type is already a pointer typedef, hence no star: the Enable entry gives "PFNGLENABLEPROC
// Enable = nullptr;". The initialiser matters because load stops at the first missing function,
// and later members would otherwise hold indeterminate values.
#define SITEFALL_GL_DECLARE(type, name) type name = nullptr;
  // Declares the members in list order. The helper macro is dropped right after so that it does
  // not leak into including files, while the list itself stays defined because load expands it
  // again.
  SITEFALL_GL_FUNCTIONS(SITEFALL_GL_DECLARE)
#undef SITEFALL_GL_DECLARE

  // Loads every function; false with the first missing name in `error`.
  bool load(const std::function<void*(const char*)>& getProcAddress, std::string* error);
};

}  // namespace sf::gl
