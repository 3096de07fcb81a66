// The panel with a grid layout: the base of application views and composite controls.
#pragma once

#include "ui/core/panel_base.h"

class CAurPanel : public CAurPanelBase
{
public:
  CAurPanel();
};
