/*
 * Equips each new panel with a grid layout of its own.
 */
#include "ui/core/panel.h"

CAurPanel::CAurPanel()
{
  SetLayout(new CAurLayout);
}
