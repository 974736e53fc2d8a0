# The browser build (emscripten): the libraries come from TORQUELINE_WEB_DEPS, built once by
# scripts/web-build, under the same target names the desktop build finds on the system.
if(NOT TORQUELINE_WEB_DEPS)
  message(FATAL_ERROR "TORQUELINE_WEB_DEPS is not set: build with scripts/web-build")
endif()
set(_web ${TORQUELINE_WEB_DEPS})
set(_compat ${CMAKE_SOURCE_DIR}/web/compat)

# One imported target per library: include folder(s), then what to link.
function(web_library name)
  cmake_parse_arguments(L "" "" "INCLUDES;LINK" ${ARGN})
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${L_INCLUDES}"
    INTERFACE_LINK_LIBRARIES "${L_LINK}")
endfunction()

web_library(SDL2::SDL2 INCLUDES ${_web}/include/SDL2 LINK ${_web}/lib/libSDL2.a)
# Emscripten's OpenAL plays through WebAudio; OpenAL Soft's headers supply the extension names.
web_library(OpenAL::OpenAL INCLUDES ${_web}/include LINK "-lopenal")
web_library(SQLite::SQLite3 INCLUDES ${_web}/include LINK ${_web}/lib/libsqlite3.a)
# WebGL 2 through GLES 3.0 headers, behind the few epoxy calls the engine makes.
web_library(PkgConfig::EPOXY INCLUDES ${_compat})
web_library(PkgConfig::EGL INCLUDES ${_compat})
web_library(PkgConfig::IMGUI INCLUDES ${_web}/include/imgui LINK ${_web}/lib/libimgui.a)
# libstb's implementations live in its x86-64 library; the browser build compiles them.
add_library(web_stb STATIC ${_compat}/stb_impl.cpp)
target_include_directories(web_stb PUBLIC ${_web}/include/stb)
web_library(PkgConfig::STB LINK web_stb)
web_library(PkgConfig::BULLET INCLUDES ${_web}/include/bullet LINK ${_web}/lib/libbullet.a)
set(BULLET_INCLUDE_DIRS ${_web}/include/bullet)  # what the version check reads

# glm is header-only; a copy sits in the deps folder (the system include folder cannot be
# added whole: its C library headers are not emscripten's). The compat folder maps the
# names libc++ 3.1.6 still keeps under std::experimental.
include_directories(BEFORE SYSTEM ${_compat}/std)
include_directories(SYSTEM ${_web}/include)
# The std names above lead to the experimental ones, which clang 14 flags at every use.
add_compile_options(-Wno-deprecated-experimental-coroutine)
