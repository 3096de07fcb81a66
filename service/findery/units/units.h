// The interfaces of the units library. They are plain abstract classes without reference
// counting: the manager owns its quantities, each quantity owns its units, and whoever asks for
// a converter owns it. None of them can be deleted through the interface; owners destroy the
// concrete objects (or call Destroy where the interface has it).
#pragma once

#include "common/framework/tstring.h"

#include <cstdint>
#include <memory>

namespace aur::units {

class CQuantity;
class IQuantity;
class IUnitConverter;

class IUnitsAction;

class IUnit
{
public:
  virtual void GetScaleOffset(double *scale, double *offset) const = 0;
  virtual void SetScaleOffset(double scale, double offset) = 0;
  virtual const tstring &GetName() const = 0;
  virtual const tstring &GetDescription() const = 0;
  virtual const cstring &GetKey() const = 0;
  virtual IQuantity *GetQuantity() const = 0;
  virtual double GetScale() const = 0;
  virtual double GetOffset() const = 0;
  virtual void ToSIArray(double *values, std::size_t count) const = 0;
  virtual double ToSI(double value) const = 0;
  virtual double DeltaToSI(double value) const = 0;
  virtual void FromSIArray(double *values, std::size_t count) const = 0;
  virtual double FromSI(double value) const = 0;
  virtual double DeltaFromSI(double value) const = 0;
  virtual bool Accept(IUnitsAction &action) = 0;
  virtual bool IsAutomatic() const = 0;

protected:
  ~IUnit() = default;
};

class IQuantity
{
public:
  virtual const cstring &GetName() const = 0;
  virtual const cstring &GetSIText() const = 0;
  virtual const tstring &GetDescription() const = 0;
  virtual const tstring &GetWideName() const = 0;
  virtual IUnit *AddUnit(const tstring &name, const cstring &key, const tstring &description,
                         bool automatic) = 0;
  virtual void RemoveUnit(const IUnit *unit) = 0;
  virtual IUnit *GetUnit(const cstring &name) = 0;
  virtual IUnit *FindUnit(const cstring &name) const = 0;
  virtual IUnit *GetDefaultUnit() const = 0;
  virtual std::int32_t GetUnitCount() const = 0;
  // The converter belongs to the caller, who ends it with IUnitConverter::Destroy.
  virtual bool CreateConverter(const cstring &from, const cstring &to, IUnitConverter **converter) const = 0;
  virtual bool Accept(IUnitsAction &action) = 0;

protected:
  ~IQuantity() = default;
};

// A visitor over quantities and their units; false from any step stops the walk at that level.
class IUnitsAction
{
public:
  virtual bool BeginQuantity(IQuantity *quantity) = 0;
  virtual bool EndQuantity(IQuantity *quantity) = 0;
  virtual bool VisitUnit(IUnit *unit) = 0;

protected:
  ~IUnitsAction() = default;
};

class IUnitConverter
{
public:
  virtual void Destroy() = 0;
  virtual void ConvertArray(double *values, std::size_t count) const = 0;
  virtual double Convert(double value) const = 0;

protected:
  ~IUnitConverter() = default;
};

class IQuantityMgr
{
public:
  virtual void Destroy() = 0;
  virtual IQuantity *CreateQuantity(const cstring &name, const tstring &description,
                                    const cstring &definition) = 0;
  // Hands the registered quantity of that name back to the caller (empty when none is).
  virtual std::unique_ptr<CQuantity> RemoveQuantity(const IQuantity *quantity) = 0;
  virtual IQuantity *GetQuantity(const cstring &name) const = 0;
  virtual IQuantity *FindQuantityByDescription(const tstring &text) const = 0;
  virtual std::int32_t GetQuantityCount() const = 0;
  virtual IUnit *GetUnit(const cstring &name) = 0;
  virtual bool IsIndexed(const cstring &name) const = 0;
  virtual void Accept(IUnitsAction &action) = 0;
  virtual void Optimise() = 0;

protected:
  ~IQuantityMgr() = default;
};

} // namespace aur::units
