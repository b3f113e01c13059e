#pragma once
// Everything game code and content builders need from the renderer.
#include "platform/render/components.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/particles.h"
#include "platform/render/render_system.h"
#include "platform/render/viewport.h"
