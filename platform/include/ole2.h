// COM and Automation together, as OLE programs include them.
#pragma once

#include "objbase.h"
#include "oleauto.h"
