// No offscreen EGL in a browser: the headless paths are not built there.
#pragma once
#include <EGL/egl.h>
