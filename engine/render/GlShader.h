// A linked OpenGL program from vertex and fragment source, with its error
// text when compiling or linking fails. Needs a current GL 3.3 context.
#pragma once

#include <epoxy/gl.h>

#include <string>

namespace bv {

// The source of one variant of a shader: the version line, then
// `#define name value`, then `body` (which has no version line of its own).
std::string shaderVariant(const char* name, int value, const char* body);

class GlShader {
 public:
  GlShader() = default;
  ~GlShader();
  GlShader(const GlShader&) = delete;
  GlShader& operator=(const GlShader&) = delete;

  // False with error() set when a stage does not compile or link.
  bool build(const char* name, const char* vertexSrc, const char* fragmentSrc);
  GLuint id() const { return program_; }
  GLint uniform(const char* name) const { return glGetUniformLocation(program_, name); }
  const std::string& error() const { return error_; }

 private:
  GLuint program_ = 0;
  std::string error_;
};

}  // namespace bv
