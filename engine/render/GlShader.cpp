/*
 * Turns GLSL source text into a linked GL program. Each stage is compiled on its own, both are
 * attached and linked, and the stage objects are then given up, so a successful build leaves just
 * the program. A step that fails stores the driver's log in the error text, prefixed with the
 * shader's name, and build returns false.
 */
#include "engine/render/GlShader.h"

#include <vector>

namespace bv {

std::string shaderVariant(const char* name, int value, const char* body) {
  // GLSL wants #version ahead of everything but comments and blanks, so the define can only follow
  // it.
  return std::string("#version 330 core\n#define ") + name + " " + std::to_string(value) + "\n" + body;
}

namespace {

GLuint compile(GLenum type, const char* src, std::string& error, const char* name) {
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    GLint len = 0;
    glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
    // GL's length includes the terminating NUL and is 0 without a log; the floor of one zeroed
    // byte keeps log.data() a valid empty string.
    std::vector<char> log(static_cast<size_t>(len > 1 ? len : 1));
    glGetShaderInfoLog(s, static_cast<GLsizei>(log.size()), nullptr, log.data());
    error = std::string(name) + (type == GL_VERTEX_SHADER ? " vertex" : " fragment") + " shader: " + log.data();
    glDeleteShader(s);
    return 0;
  }
  return s;
}

}  // namespace

GlShader::~GlShader() {
  if (program_) glDeleteProgram(program_);
}

bool GlShader::build(const char* name, const char* vs, const char* fs) {
  GLuint v = compile(GL_VERTEX_SHADER, vs, error_, name);
  if (!v) return false;
  GLuint f = compile(GL_FRAGMENT_SHADER, fs, error_, name);
  if (!f) {
    glDeleteShader(v);
    return false;
  }
  program_ = glCreateProgram();
  glAttachShader(program_, v);
  glAttachShader(program_, f);
  glLinkProgram(program_);
  // Deleting an attached shader only marks it; GL frees it together with the program.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(program_, GL_LINK_STATUS, &ok);
  if (!ok) {
    GLint len = 0;
    glGetProgramiv(program_, GL_INFO_LOG_LENGTH, &len);
    std::vector<char> log(static_cast<size_t>(len > 1 ? len : 1));
    glGetProgramInfoLog(program_, static_cast<GLsizei>(log.size()), nullptr, log.data());
    error_ = std::string(name) + " program: " + log.data();
    glDeleteProgram(program_);
    // Zero keeps the destructor from deleting this name again.
    program_ = 0;
    return false;
  }
  return true;
}

}  // namespace bv
