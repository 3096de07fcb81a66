// Kinds of control that containers treat specially, without knowing the control classes:
// statics stay enabled when a container disables its children (unless asked), and the first
// radio button of a container starts a group.
#pragma once

class IAurStaticKind
{
public:
  virtual ~IAurStaticKind() = default;
};

class IAurRadioButtonKind
{
public:
  virtual ~IAurRadioButtonKind() = default;
};
