#include <string>

#include "platform/gpu/gl.hpp"

namespace platform::gpu {
namespace {

std::string shader_log(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) {
        glGetShaderInfoLog(shader, length, nullptr, log.data());
    }
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) {
        log.pop_back();
    }
    return log;
}

std::expected<GLuint, std::string> compile(GLenum stage, std::string_view defines, std::string_view body) {
    std::string source = "#version 450 core\n";
    source.append(defines);
    source.append("\n#line 1\n");
    source.append(body);
    const GLuint shader = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        std::string log = shader_log(shader);
        glDeleteShader(shader);
        return std::unexpected(std::move(log));
    }
    return shader;
}

}  // namespace

std::expected<Pipeline, ProgramError> Pipeline::create(std::string_view defines, std::string_view vertex_source,
                                                       std::string_view fragment_source) {
    auto vertex = compile(GL_VERTEX_SHADER, defines, vertex_source);
    if (!vertex) {
        return std::unexpected(ProgramError{ProgramError::Stage::compile_vertex, vertex.error()});
    }
    auto fragment = compile(GL_FRAGMENT_SHADER, defines, fragment_source);
    if (!fragment) {
        glDeleteShader(*vertex);
        return std::unexpected(ProgramError{ProgramError::Stage::compile_fragment, fragment.error()});
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, *vertex);
    glAttachShader(program, *fragment);
    glLinkProgram(program);
    glDeleteShader(*vertex);
    glDeleteShader(*fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        GLint length = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::string log(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
        if (length > 0) {
            glGetProgramInfoLog(program, length, nullptr, log.data());
        }
        glDeleteProgram(program);
        return std::unexpected(ProgramError{ProgramError::Stage::link, log.c_str()});
    }
    return Pipeline(program);
}

Pipeline::Pipeline(Pipeline&& other) noexcept : program_(std::exchange(other.program_, 0)) {}

Pipeline& Pipeline::operator=(Pipeline&& other) noexcept {
    if (this != &other) {
        if (program_ != 0) {
            glDeleteProgram(program_);
        }
        program_ = std::exchange(other.program_, 0);
    }
    return *this;
}

Pipeline::~Pipeline() {
    if (program_ != 0) {
        glDeleteProgram(program_);
    }
}

}  // namespace platform::gpu
