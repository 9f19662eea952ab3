#pragma once

// Every image transform, for callers that offer them all (the viewer, the command line).
#include "imaging/transforms/AntiAliasTransform.h"
#include "imaging/transforms/BrightnessTransform.h"
#include "imaging/transforms/ContrastTransform.h"
#include "imaging/transforms/ConvertToGrayTransform.h"
#include "imaging/transforms/ConvolutionTransform.h"
#include "imaging/transforms/CropTransform.h"
#include "imaging/transforms/FlipTransform.h"
#include "imaging/transforms/GammaTransform.h"
#include "imaging/transforms/ImageFormatTransform.h"
#include "imaging/transforms/NegativeTransform.h"
#include "imaging/transforms/ResizeTransform.h"
#include "imaging/transforms/RotateTransform.h"
