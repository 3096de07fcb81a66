#!/usr/bin/env python3
"""Makes a type library's C++ face and its binary form from its readable description.

  typelibgen.py <description> <header.h> <source.cpp> [<library.tlb>]

The header declares the library's records, enumerations and interfaces (slot for slot) with
their identifiers; the source holds the description tables that IDispatch answers from, and a
proxy and a stub per interface for calls between processes. Including the header registers
the library with the marshaller. The binary form is what a program carries as its TYPELIB
resource and what LoadTypeLibEx reads (platform/com/type_library.cpp).

Description lines (indentation is free, '#' starts a comment):
  library <name> {<LIBID>} <major>.<minor>      helpstring "..."   import <name>   include <header>
  record <name> [{<GUID>}] [cname <C++ name>]    field <type>[<n>] <name>
                                                 (a record with a GUID can travel in a VT_RECORD)
  enum <name> [cname <C++ name>]                 <item> = <value>
  interface <name> {<IID>} : <base> [extern]     (dual; extern: declared elsewhere)
  dispinterface <name> {<DIID>}
  get|put|method <name> [id(<dispid>)] (<param>, ...)   helpstring "..." on the next line
  coclass <name> {<CLSID>}                       [default] [source] interface <name>
A parameter is [out|inout] [retval] [optional(<value>|null)] <type> [<name>].

The binary form. Integers are little-endian; a text is a u16 count of UTF-16 code units (0xFFFF:
no text) and the units; a GUID is its u32, u16, u16 and 8 bytes.
  file      the 8 bytes "AURTLB", CR, LF; u16 format (1), u32 size of the whole file, library
  library   GUID libid, u16 major, u16 minor, u32 lcid, u16 LIBFLAGS, text name, text help,
            u16 count + text per imported library, u16 count + type per type info, in order
  type      u8 TYPEKIND, text name, text help, GUID (zeros: none), u16 TYPEFLAGS,
            u32 instance size, u16 alignment, u16 count + (ref, u16 IMPLTYPEFLAGS) per base or
            listed interface, u16 count + function, u16 count + variable, typedesc of an alias
            (VT_EMPTY for other kinds)
  ref       u16 index of a type info of this library, or 0xFFFF and the text name of an
            imported type (IUnknown, IDispatch, GUID, or an interface declared elsewhere)
  function  i32 MEMBERID, u8 INVOKEKIND, u16 vtable slot, text name, text help,
            u8 count + parameter
  parameter text name, typedesc, u16 PARAMFLAGS, i32 default when PARAMFLAG_FHASDEFAULT
  variable  i32 MEMBERID, text name, typedesc, u8 VARKIND, i32 offset (VAR_PERINSTANCE) or
            value (VAR_CONST, a VT_I4)
  typedesc  u16 VARTYPE, then for VT_PTR its typedesc, for VT_CARRAY u32 count and the element's
            typedesc, for VT_USERDEFINED a ref
A dual interface is one TKIND_DISPATCH type with TYPEFLAG_FDUAL whose functions are those of its
vtable (each returns HRESULT; the retval is the last parameter); the reader makes its
TKIND_INTERFACE face and the dispatch face's results from them. A dispatch-only interface's
functions are its dispatch methods. An enumeration is two type infos: the enumeration itself,
named with a leading underscore, then the alias of its name.
"""

import re
import struct
import sys

SCALARS = {
    # type: (wire kind, C++ type, VARTYPE, size)
    'LONG': ('Long', 'LONG', 3, 4),
    'ULONG': ('ULong', 'ULONG', 19, 4),
    'DWORD': ('ULong', 'DWORD', 19, 4),
    'UINT': ('UInt', 'UINT', 23, 4),
    'SHORT': ('Short', 'SHORT', 2, 2),
    'USHORT': ('UShort', 'USHORT', 18, 2),
    'BYTE': ('Byte', 'BYTE', 17, 1),
    'VARIANT_BOOL': ('Bool', 'VARIANT_BOOL', 11, 2),
    'BSTR': ('Bstr', 'BSTR', 8, 0),
    'VARIANT': ('Variant', 'VARIANT', 12, 0),
}
KINDS = ['Long', 'ULong', 'UInt', 'Short', 'UShort', 'Byte', 'Bool', 'Bstr', 'Variant', 'Interface', 'Record',
         'Guid']


class Fail(Exception):
    pass


class Param:
    def __init__(self):
        self.out = self.retval = self.optional = self.inout = False
        self.default = None  # an integer, or 'null'
        self.type = ''
        self.pointer = 0
        self.name = ''


class Member:
    def __init__(self, kind, name, dispid, params):
        self.kind, self.name, self.dispid, self.params = kind, name, dispid, params
        self.help = None
        self.slot = 0


class Interface:
    def __init__(self, name, iid, base, dispatch_only=False, extern=False):
        self.name, self.iid, self.base = name, iid, base
        self.dispatch_only, self.extern = dispatch_only, extern
        self.members = []


class Library:
    def __init__(self):
        self.name = self.libid = None
        self.major = self.minor = 0
        self.help = ''
        self.imports = []
        self.includes = []  # headers declaring the extern interfaces
        self.records = []  # (name, cname, [(type, count, name)])
        self.record_guids = {}  # name: GUID text, for records that have one
        self.enums = []  # (name, [(item, value)])
        self.interfaces = []
        self.coclasses = []  # (name, clsid, [(flags, interface)])
        self.order = []  # (kind, name) in the description's order


def guid(text, line):
    m = re.fullmatch(r'\{([0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12})\}', text)
    if not m:
        raise Fail(f'line {line}: not a GUID: {text}')
    return m.group(1).upper()


def parse_params(text, line):
    params = []
    text = text.strip()
    if not text:
        return params
    for part in text.split(','):
        words = part.split()
        p = Param()
        while words and (words[0] in ('out', 'retval', 'in', 'inout') or words[0].startswith('optional(')):
            w = words.pop(0)
            if w == 'out':
                p.out = True
            elif w == 'inout':
                p.out = p.inout = True
            elif w == 'retval':
                p.retval = True
            elif w.startswith('optional('):
                p.optional = True
                value = w[len('optional('):-1]
                p.default = 'null' if value == 'null' else int(value, 0)
        if not words:
            raise Fail(f'line {line}: a parameter without a type')
        t = words.pop(0)
        p.pointer = len(t) - len(t.rstrip('*'))
        p.type = t.rstrip('*')
        p.name = words.pop(0) if words else ''
        if words:
            raise Fail(f'line {line}: unexpected {" ".join(words)}')
        params.append(p)
    return params


def parse(path):
    lib = Library()
    current = None
    last_member = None
    with open(path, encoding='utf-8') as f:
        lines = f.readlines()
    for number, raw in enumerate(lines, 1):
        text = raw.split('#', 1)[0].strip()
        if not text:
            continue
        word = text.split()[0]
        rest = text[len(word):].strip()
        if word == 'library':
            m = re.fullmatch(r'(\w+)\s+(\{[^}]*\})\s+(\d+)\.(\d+)', rest)
            if not m:
                raise Fail(f'line {number}: library <name> {{LIBID}} <major>.<minor>')
            lib.name, lib.libid = m.group(1), guid(m.group(2), number)
            lib.major, lib.minor = int(m.group(3)), int(m.group(4))
            current = 'library'
        elif word == 'helpstring':
            value = re.fullmatch(r'"([^"]*)"', rest)
            if not value:
                raise Fail(f'line {number}: helpstring "<text>"')
            if current == 'library':
                lib.help = value.group(1)
            elif last_member:
                last_member.help = value.group(1)
            else:
                raise Fail(f'line {number}: a helpstring belongs to the library or a member')
        elif word == 'import':
            lib.imports.append(rest)
        elif word == 'include':
            lib.includes.append(rest)
        elif word == 'record':
            m = re.fullmatch(r'(\w+)(?:\s+\{([0-9A-Fa-f-]{36})\})?(?:\s+cname\s+(\w+))?', rest)
            if not m:
                raise Fail(f'line {number}: record <name> [{{<GUID>}}] [cname <C++ name>]')
            lib.records.append((m.group(1), m.group(3) or m.group(1), []))
            if m.group(2):
                lib.record_guids[m.group(1)] = guid('{' + m.group(2) + '}', number)
            lib.order.append(('record', m.group(1)))
            current, last_member = 'record', None
        elif word == 'field':
            m = re.fullmatch(r'(\w+)(?:\[(\d+)\])?\s+(\w+)', rest)
            if current != 'record' or not m or m.group(1) not in SCALARS:
                raise Fail(f'line {number}: field <scalar type>[<count>] <name> inside a record')
            lib.records[-1][2].append((m.group(1), int(m.group(2) or 1), m.group(3)))
        elif word == 'enum':
            m = re.fullmatch(r'(\w+)(?:\s+cname\s+(\w+))?', rest)
            lib.enums.append((m.group(1), [], m.group(2) or m.group(1)))
            lib.order.append(('enum', m.group(1)))
            current, last_member = 'enum', None
        elif current == 'enum' and '=' in text:
            item, value = (t.strip() for t in text.split('=', 1))
            lib.enums[-1][1].append((item, int(value, 0)))
        elif word in ('interface', 'dispinterface'):
            if word == 'interface':
                m = re.fullmatch(r'(\w+)\s+(\{[^}]*\})\s*:\s*(\w+)(\s+extern)?', rest)
                if not m:
                    raise Fail(f'line {number}: interface <name> {{IID}} : <base> [extern]')
                itf = Interface(m.group(1), guid(m.group(2), number), m.group(3), extern=bool(m.group(4)))
            else:
                m = re.fullmatch(r'(\w+)\s+(\{[^}]*\})', rest)
                if not m:
                    raise Fail(f'line {number}: dispinterface <name> {{DIID}}')
                itf = Interface(m.group(1), guid(m.group(2), number), 'IDispatch', dispatch_only=True)
            lib.interfaces.append(itf)
            lib.order.append(('interface', itf.name))
            current, last_member = 'interface', None
        elif word in ('get', 'put', 'method'):
            m = re.fullmatch(r'(\w+)(?:\s+id\((-?\w+)\))?\s*\((.*)\)', rest)
            if current != 'interface' or not m:
                raise Fail(f'line {number}: {word} <name> [id(<n>)] (<params>) inside an interface')
            dispid = int(m.group(2), 0) if m.group(2) else None
            last_member = Member(word, m.group(1), dispid, parse_params(m.group(3), number))
            lib.interfaces[-1].members.append(last_member)
        elif word == 'coclass':
            m = re.fullmatch(r'(\w+)\s+(\{[^}]*\})', rest)
            lib.coclasses.append((m.group(1), guid(m.group(2), number), []))
            lib.order.append(('coclass', m.group(1)))
            current, last_member = 'coclass', None
        elif current == 'coclass' and text.split()[-2] == 'interface':
            words = text.split()
            lib.coclasses[-1][2].append((words[:-2], words[-1]))
        else:
            raise Fail(f'line {number}: cannot read "{text}"')
    if not lib.name:
        raise Fail('no library line')
    return lib


def resolve(lib):
    """Slots, depths and automatic DISPIDs; checks every type."""
    by_name = {i.name: i for i in lib.interfaces}
    records = {r[0]: r for r in lib.records}
    enums = {e[0] for e in lib.enums}

    def chain(itf):
        out = []
        while itf:
            out.insert(0, itf)
            itf = by_name.get(itf.base)
        return out

    for itf in lib.interfaces:
        if itf.base not in by_name and itf.base not in ('IDispatch', 'IUnknown'):
            raise Fail(f'{itf.name}: unknown base {itf.base}')
        parents = chain(itf)
        root = parents[0].base
        depth = len(parents) + (1 if root == 'IDispatch' else 0)
        slot = 7 if root == 'IDispatch' else 3
        for parent in parents[:-1]:
            slot += len(parent.members)
        itf.depth, itf.first_slot, itf.chain, itf.root = depth, slot, parents, root
        index = 0
        previous = None
        for member in itf.members:
            member.slot = slot
            slot += 1
            if member.dispid is None:
                if member.kind == 'put' and previous and previous.kind == 'get' and previous.name == member.name:
                    member.dispid = previous.dispid
                else:
                    member.dispid = 0x60000000 | (depth << 16) | index
            index += 1
            previous = member
            for p in member.params:
                if p.type in records:
                    p.kind = 'Record'
                    p.size = sum(struct.calcsize({1: 'B', 2: 'H', 4: 'I'}[SCALARS[f[0]][3]]) * f[1] for f in records[p.type][2])
                elif p.type in enums:
                    p.kind = 'Long'
                elif p.type in SCALARS:
                    p.kind = SCALARS[p.type][0]
                elif p.type in ('REFIID', 'IID'):
                    p.kind = 'Guid'
                elif p.type in by_name or p.type in ('IUnknown', 'IDispatch') or p.type.startswith('I'):
                    p.kind = 'Interface'
                else:
                    raise Fail(f'{itf.name}.{member.name}: unknown type {p.type}')
                want = 1 if p.out else 0
                if p.kind == 'Interface':
                    want += 1
                if p.type == 'REFIID':
                    want = 0
                if p.pointer != want:
                    raise Fail(f'{itf.name}.{member.name}: {p.type} with {p.pointer} stars')
    return by_name, records


def cxx_type(lib, p):
    records = {r[0]: r[1] for r in lib.records}
    base = records.get(p.type) or ('LONG' if p.type in {e[0] for e in lib.enums} else p.type)
    if p.type in SCALARS:
        base = SCALARS[p.type][1]
    return base + '*' * p.pointer


def param_names(member):
    return [p.name or f'value{n}' for n, p in enumerate(member.params)]


def c_string(text):
    return 'L"' + text.replace('\\', '\\\\').replace('"', '\\"') + '"'


def iid_of(lib, p):
    return f'__uuidof({p.type})'


def header(lib, out):
    w = out.append
    w(f'// Made by tools/typelib from {lib.source}; do not edit.')
    w('#pragma once')
    w('')
    w('#include <oaidl.h>')
    w('#include <ocidl.h>')
    w('#include <oleauto.h>')
    w('#include "platform/com/marshal.h"')
    for include in lib.includes:
        w(f'#include "{include}"')
    w('')
    w(f'struct {lib.name};')
    w(f'AUR_DEFINE_IID({lib.name}, "{lib.libid}");')
    w(f'inline constexpr GUID LIBID_{lib.name} = __uuidof({lib.name});')
    w('')
    for name, cname, fields in lib.records:
        w('#pragma pack(push, 1)')
        w(f'struct {cname}')
        w('{')
        for t, count, fname in fields:
            w(f'  {SCALARS[t][1]} {fname}{f"[{count}]" if count > 1 else ""};')
        w('};')
        w('#pragma pack(pop)')
        if name in lib.record_guids:
            w(f'AUR_DEFINE_IID({cname}, "{lib.record_guids[name]}");')
        w('')
    for name, items, cname in lib.enums:
        w(f'enum {cname} : LONG')
        w('{')
        for item, value in items:
            w(f'  {cname}_{item} = {value},')
        w('};')
        w('')
    for itf in lib.interfaces:
        if not itf.extern:
            w(f'struct {itf.name};')
    w('')
    for itf in lib.interfaces:
        if itf.extern:
            continue
        w(f'struct {itf.name} : {itf.base}')
        w('{')
        base_names = {m.name: m for parent in itf.chain[:-1] for m in parent.members}
        hidden = []
        for m in itf.members:
            if m.name in base_names and m.kind == 'method' and m.name not in hidden:
                hidden.append(m.name)
        for name in hidden:
            w(f'  using {itf.base}::{name};')
        if not itf.dispatch_only:
            for m in itf.members:
                prefix = {'get': 'get_', 'put': 'put_', 'method': ''}[m.kind]
                args = ', '.join(f'{cxx_type(lib, p)} {n}' for p, n in zip(m.params, param_names(m)))
                w(f'  STDMETHOD({prefix}{m.name})({args}) = 0;')
        w('};')
        w(f'AUR_DEFINE_IID({itf.name}, "{itf.iid}");')
        w('')
    for name, clsid, _ in lib.coclasses:
        w(f'struct {name};')
        w(f'AUR_DEFINE_IID({name}, "{clsid}");')
    w('')
    w(f'// The library\'s description; every program that includes this header can marshal its')
    w('// interfaces to other processes.')
    w(f'const ::aur::com::LibraryDesc &{lib.name}_Description();')
    w(f'inline const bool {lib.name}_Marshalled = ::aur::com::RegisterLibrary({lib.name}_Description());')


def method_cxx_name(m):
    return {'get': 'get_', 'put': 'put_', 'method': ''}[m.kind] + m.name


def source(lib, by_name, records, out):
    w = out.append
    w(f'// Made by tools/typelib from {lib.source}; do not edit.')
    w(f'#include "{lib.header_name}"')
    w('')
    w('#include <cstring>')
    w('')
    w('namespace {')
    w('using namespace ::aur::com;')
    w('')
    # Parameter and member tables.
    for itf in lib.interfaces:
        for mi, m in enumerate(itf.members):
            if not m.params:
                continue
            w(f'const ParamDesc k{itf.name}_{mi}_Params[] = {{')
            for p, n in zip(m.params, param_names(m)):
                flags = []
                if p.out:
                    flags.append('kParamOut')
                if p.retval:
                    flags.append('kParamRetval')
                if p.optional:
                    flags.append('kParamOptional')
                if p.default == 'null':
                    flags.append('kParamDefaultNull')
                if p.inout:
                    flags.append('kParamInOut')
                iid = 'nullptr'
                if p.kind == 'Interface':
                    iid = f'&__uuidof({p.type})'
                elif p.kind == 'Record' and p.type in lib.record_guids:
                    iid = f'&__uuidof({records[p.type][1]})'
                size = getattr(p, 'size', 0)
                default = p.default if isinstance(p.default, int) else 0
                name = c_string(p.name) if p.name else 'nullptr'
                w(f'  {{{name}, ParamKind::{p.kind}, {iid}, {size}, {" | ".join(flags) or "0"}, {default}}},')
            w('};')
        if itf.members:
            w(f'const MemberDesc k{itf.name}_Members[] = {{')
            for mi, m in enumerate(itf.members):
                params = f'k{itf.name}_{mi}_Params' if m.params else 'nullptr'
                help_text = c_string(m.help) if m.help else 'nullptr'
                kind = {'get': 'MemberKind::Get', 'put': 'MemberKind::Put', 'method': 'MemberKind::Method'}[m.kind]
                dispid = hex(m.dispid) if m.dispid > 0xFFFF else str(m.dispid)
                w(f'  {{{c_string(m.name)}, {kind}, {dispid}, {m.slot}, {params}, {len(m.params)}, {help_text}}},')
            w('};')
        w('')
    # Stubs and proxies of the dual interfaces.
    for itf in lib.interfaces:
        if itf.dispatch_only:
            continue
        every = [m for parent in itf.chain for m in parent.members]
        w(f'HRESULT Stub_{itf.name}(void *object, unsigned slot, CWireReader &in, CWireWriter &out)')
        w('{')
        w(f'  auto *itf = static_cast<{itf.name} *>(object);')
        w('  switch (slot) {')
        for m in every:
            w(f'  case {m.slot}: {{')
            names = param_names(m)
            call_args = []
            for p, n in zip(m.params, names):
                t = cxx_type(lib, p)
                if p.out:
                    target = t[:-1]
                    if p.kind == 'Record':
                        w(f'    {target} {n}{{}};')
                    elif p.kind == 'Variant':
                        w(f'    {target} {n};')
                        w(f'    VariantInit(&{n});')
                    else:
                        w(f'    {target} {n}{{}};')
                    if p.inout:
                        if p.kind not in ('Variant', 'Long', 'ULong', 'UInt', 'Short', 'UShort', 'Byte', 'Bool'):
                            raise Fail(f'{itf.name}.{m.name}: inout {p.type} is not supported')
                        w(f'    in.Get{p.kind}({"&" if p.kind == "Variant" else ""}{n});')
                    call_args.append(f'&{n}')
                else:
                    if p.kind == 'Interface':
                        w(f'    CInParam<{t[:-1]}> {n};')
                        w(f'    in.GetInterface(__uuidof({p.type}), {n}.Out());')
                        call_args.append(f'{n}.Get()')
                    elif p.kind == 'Bstr':
                        w(f'    CInBstr {n};')
                        w(f'    in.GetBstr({n}.Out());')
                        call_args.append(f'{n}.Get()')
                    elif p.kind == 'Variant':
                        w(f'    CInVariant {n};')
                        w(f'    in.GetVariant({n}.Out());')
                        call_args.append(f'{n}.Get()')
                    elif p.kind == 'Guid':
                        w(f'    IID {n}{{}};')
                        w(f'    in.GetGuid({n});')
                        call_args.append(n)
                    else:
                        w(f'    {t} {n}{{}};')
                        w(f'    in.Get{p.kind}({n});')
                        call_args.append(n)
            w('    if (!in.Finish()) {')
            for p, n in zip(m.params, names):
                if p.inout and p.kind == 'Variant':
                    w(f'      VariantClear(&{n});')
            w('      return in.Error();')
            w('    }')
            w(f'    const HRESULT hr = itf->{method_cxx_name(m)}({", ".join(call_args)});')
            outs = [(p, n) for p, n in zip(m.params, names) if p.out]
            if outs:
                w('    if (SUCCEEDED(hr)) {')
                for p, n in outs:
                    if p.kind == 'Interface':
                        w(f'      out.PutInterface({n}, __uuidof({p.type}));')
                    elif p.kind == 'Record':
                        w(f'      out.PutBytes(&{n}, sizeof {n});')
                    elif p.kind == 'Variant':
                        w(f'      out.PutVariant({n});')
                    elif p.kind == 'Guid':
                        w(f'      out.PutGuid({n});')
                    else:
                        w(f'      out.Put{p.kind}({n});')
                w('    }')
                for p, n in outs:
                    if p.kind == 'Interface':
                        w(f'    if ({n})')
                        w(f'      {n}->Release();')
                    elif p.kind == 'Bstr':
                        w(f'    SysFreeString({n});')
                    elif p.kind == 'Variant':
                        w(f'    VariantClear(&{n});')
            w('    return hr;')
            w('  }')
        w('  default:')
        w('    return RPC_E_INVALIDMETHOD;')
        w('  }')
        w('}')
        w('')
        if itf.extern and itf.root == 'IUnknown':
            base_macro = 'AUR_COM_PROXY_UNKNOWN()'
        else:
            base_macro = 'AUR_COM_PROXY_UNKNOWN()\n  AUR_COM_PROXY_DISPATCH()' if itf.root == 'IDispatch' else 'AUR_COM_PROXY_UNKNOWN()'
        w(f'class Proxy_{itf.name} final : public {itf.name}, public CInterfaceProxy')
        w('{')
        w('public:')
        w(f'  explicit Proxy_{itf.name}(CProxyManager *manager) : CInterfaceProxy(manager, __uuidof({itf.name})) {{}}')
        w('  void *Interface() override { return static_cast<' + itf.name + ' *>(this); }')
        w('  ' + base_macro)
        for m in every:
            names = param_names(m)
            args = ', '.join(f'{cxx_type(lib, p)} {n}' for p, n in zip(m.params, names))
            w(f'  STDMETHOD({method_cxx_name(m)})({args}) override')
            w('  {')
            outs = [(p, n) for p, n in zip(m.params, names) if p.out]
            for p, n in outs:
                w(f'    if (!{n})')
                w('      return E_POINTER;')
            for p, n in outs:
                if p.inout:
                    continue
                if p.kind == 'Variant':
                    w(f'    VariantInit({n});')
                elif p.kind == 'Record':
                    w(f'    std::memset({n}, 0, sizeof *{n});')
                else:
                    w(f'    *{n} = {{}};')
            w(f'    CProxyCall call(*this, {m.slot});')
            for p, n in zip(m.params, names):
                if p.inout:
                    w(f'    call.In().Put{p.kind}(*{n});')
                    continue
                if p.out:
                    continue
                if p.kind == 'Interface':
                    w(f'    call.In().PutInterface({n}, __uuidof({p.type}));')
                elif p.kind == 'Variant':
                    w(f'    call.In().PutVariant({n});')
                elif p.kind == 'Guid':
                    w(f'    call.In().PutGuid({n});')
                else:
                    w(f'    call.In().Put{p.kind}({n});')
            w('    HRESULT hr = call.Invoke();')
            if outs:
                w('    if (SUCCEEDED(hr)) {')
                w('      CWireReader &reply = call.Out();')
                for p, n in outs:
                    if p.inout and p.kind == 'Variant':
                        w(f'      VARIANT {n}Back;')
                        w(f'      if (reply.GetVariant(&{n}Back)) {{')
                        w(f'        VariantClear({n});')
                        w(f'        *{n} = {n}Back;')
                        w('      }')
                        continue
                    if p.kind == 'Interface':
                        w(f'      reply.GetInterface(__uuidof({p.type}), reinterpret_cast<void **>({n}));')
                    elif p.kind == 'Record':
                        w(f'      reply.GetBytes({n}, sizeof *{n});')
                    elif p.kind == 'Variant':
                        w(f'      reply.GetVariant({n});')
                    elif p.kind == 'Guid':
                        w(f'      reply.GetGuid(*{n});')
                    elif p.kind == 'Bstr':
                        w(f'      reply.GetBstr({n});')
                    else:
                        w(f'      reply.Get{p.kind}(*{n});')
                w('      if (!reply.Finish()) {')
                w('        hr = reply.Error();')
                for p, n in outs:
                    if p.inout:
                        continue
                    if p.kind == 'Interface':
                        w(f'        if (*{n})')
                        w(f'          (*{n})->Release();')
                        w(f'        *{n} = nullptr;')
                    elif p.kind == 'Bstr':
                        w(f'        SysFreeString(*{n});')
                        w(f'        *{n} = nullptr;')
                    elif p.kind == 'Variant':
                        w(f'        VariantClear({n});')
                    elif p.kind == 'Record':
                        w(f'        std::memset({n}, 0, sizeof *{n});')
                    else:
                        w(f'        *{n} = {{}};')
                w('      }')
                w('    }')
            w('    return hr;')
            w('  }')
        w('};')
        w('')
        w(f'CInterfaceProxy *MakeProxy_{itf.name}(CProxyManager *manager) {{ return new Proxy_{itf.name}(manager); }}')
        w('')
    # Interface descriptions.
    names = [i.name for i in lib.interfaces]
    w('extern const InterfaceDesc kInterfaces[];')
    w('')
    w('} // namespace')
    w('')
    w('namespace {')
    w(f'const InterfaceDesc kInterfaces[] = {{')
    for itf in lib.interfaces:
        base = f'&kInterfaces[{names.index(itf.base)}]' if itf.base in names else 'nullptr'
        members = f'k{itf.name}_Members' if itf.members else 'nullptr'
        flags = []
        if itf.dispatch_only:
            flags.append('kInterfaceDispatchOnly')
        elif itf.root == 'IDispatch':
            flags.append('kInterfaceDual')
        stub = 'nullptr' if itf.dispatch_only else f'Stub_{itf.name}'
        proxy = 'nullptr' if itf.dispatch_only else f'MakeProxy_{itf.name}'
        w(f'  {{{c_string(itf.name)}, &__uuidof({itf.name}), {base}, {" | ".join(flags) or "0"}, {members}, '
          f'{len(itf.members)}, {itf.first_slot}, {stub}, {proxy}}},')
    w('};')
    w('')
    coclass_entries = []
    for name, clsid, listed in lib.coclasses:
        w(f'const CoclassEntry k{name}_Entries[] = {{')
        for flags, iname in listed:
            f = []
            if 'default' in flags:
                f.append('kImplDefault')
            if 'source' in flags:
                f.append('kImplSource')
            w(f'  {{&__uuidof({iname}), {" | ".join(f) or "0"}}},')
        w('};')
        coclass_entries.append(f'{{{c_string(name)}, &__uuidof({name}), k{name}_Entries, {len(listed)}}}')
    if coclass_entries:
        w('const CoclassDesc kCoclasses[] = {')
        for entry in coclass_entries:
            w(f'  {entry},')
        w('};')
    type_infos = len(lib.records) + 2 * len(lib.enums) + len(lib.interfaces) + len(lib.coclasses)
    w('} // namespace')
    w('')
    w(f'const ::aur::com::LibraryDesc &{lib.name}_Description()')
    w('{')
    w(f'  static const ::aur::com::LibraryDesc library{{{c_string(lib.name)}, &LIBID_{lib.name}, {lib.major}, '
      f'{lib.minor}, {c_string(lib.help)}, kInterfaces, {len(lib.interfaces)}, '
      f'{"kCoclasses" if coclass_entries else "nullptr"}, {len(coclass_entries)}, {type_infos}}};')
    w('  return library;')
    w('}')
    w('')


# Values of the automation type descriptions that the binary form records.
TKIND_ENUM, TKIND_RECORD, TKIND_INTERFACE, TKIND_DISPATCH, TKIND_COCLASS, TKIND_ALIAS = 0, 1, 3, 4, 5, 6
TYPEFLAG_FCANCREATE, TYPEFLAG_FDUAL, TYPEFLAG_FOLEAUTOMATION, TYPEFLAG_FDISPATCHABLE = 0x2, 0x40, 0x100, 0x1000
PARAMFLAG_FIN, PARAMFLAG_FOUT, PARAMFLAG_FRETVAL, PARAMFLAG_FOPT, PARAMFLAG_FHASDEFAULT = 1, 2, 8, 0x10, 0x20
VT_I4, VT_UI1, VT_DISPATCH, VT_UNKNOWN, VT_PTR, VT_CARRAY, VT_USERDEFINED = 3, 17, 9, 13, 26, 28, 29
VAR_PERINSTANCE, VAR_CONST = 0, 2
NO_TEXT = 0xFFFF
EXTERNAL = 0xFFFF


class Writer:
    def __init__(self):
        self.data = bytearray()

    def u8(self, v):
        self.data += struct.pack('<B', v)

    def u16(self, v):
        self.data += struct.pack('<H', v)

    def u32(self, v):
        self.data += struct.pack('<I', v & 0xFFFFFFFF)

    def i32(self, v):
        self.data += struct.pack('<i', v)

    def text(self, value):
        if value is None:
            self.u16(NO_TEXT)
            return
        units = value.encode('utf-16-le')
        if len(units) // 2 >= NO_TEXT:
            raise Fail(f'text too long: {value[:40]}...')
        self.u16(len(units) // 2)
        self.data += units

    def guid(self, value):
        if value is None:
            self.data += bytes(16)
            return
        parts = value.split('-')
        self.data += struct.pack('<IHH', int(parts[0], 16), int(parts[1], 16), int(parts[2], 16))
        self.data += bytes.fromhex(parts[3] + parts[4])


def binary(lib, by_name, records):
    """The library in the binary form described at the top."""
    index = {}
    entries = []  # (kind, name) per type info
    for kind, name in lib.order:
        if kind == 'enum':
            index['_' + name] = len(entries)
            entries.append(('enum', name))
            index[name] = len(entries)
            entries.append(('alias', name))
        else:
            index[name] = len(entries)
            entries.append((kind, name))
    enums = {e[0]: e for e in lib.enums}
    coclasses = {c[0]: c for c in lib.coclasses}
    out = Writer()

    def ref(name):
        if name in index:
            out.u16(index[name])
        else:
            out.u16(EXTERNAL)
            out.text(name)

    def typedesc(type_name, pointers, count=1):
        """VT_PTR per star; an interface pointer's first star is in its VT_UNKNOWN/VT_DISPATCH or
        VT_PTR to the interface."""
        for _ in range(pointers):
            out.u16(VT_PTR)
        if count > 1:
            out.u16(VT_CARRAY)
            out.u32(count)
        if type_name in SCALARS:
            out.u16(SCALARS[type_name][2])
        elif type_name in ('IUnknown', 'IDispatch'):
            out.u16(VT_UNKNOWN if type_name == 'IUnknown' else VT_DISPATCH)
        else:
            out.u16(VT_USERDEFINED)
            ref('GUID' if type_name in ('REFIID', 'IID') else type_name)

    def param_typedesc(p):
        stars = p.pointer
        if p.type in ('IUnknown', 'IDispatch'):
            stars -= 1
        if p.type == 'REFIID':
            stars = 1
        typedesc(p.type, stars)

    out.data += b'AURTLB\r\n'
    out.u16(1)
    size_at = len(out.data)
    out.u32(0)
    out.guid(lib.libid)
    out.u16(lib.major)
    out.u16(lib.minor)
    out.u32(0)
    out.u16(0)
    out.text(lib.name)
    out.text(lib.help or None)
    out.u16(len(lib.imports))
    for name in lib.imports:
        out.text(name)
    out.u16(len(entries))
    for kind, name in entries:
        impls, functions, variables = [], [], []
        alias = None
        help_text, guid_text, flags = None, None, 0
        if kind == 'record':
            fields = records[name][2]
            type_kind, size, align = TKIND_RECORD, 0, 1
            for n, (t, count, fname) in enumerate(fields):
                variables.append((0x40000000 + n, fname, (t, count), VAR_PERINSTANCE, size))
                size += SCALARS[t][3] * count
            type_name, guid_text = name, lib.record_guids.get(name)
        elif kind == 'enum':
            type_kind, size, align, type_name = TKIND_ENUM, 4, 4, '_' + name
            for n, (item, value) in enumerate(enums[name][1]):
                variables.append((0x40000000 + n, item, ('LONG', 1), VAR_CONST, value))
        elif kind == 'alias':
            type_kind, size, align, type_name = TKIND_ALIAS, 4, 4, name
            alias = '_' + name
        elif kind == 'interface':
            itf = by_name[name]
            type_name, size, align, guid_text = name, 8, 8, itf.iid
            if itf.dispatch_only:
                type_kind, flags = TKIND_DISPATCH, TYPEFLAG_FDISPATCHABLE
            elif itf.root == 'IDispatch':
                type_kind = TKIND_DISPATCH
                flags = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE
            else:
                type_kind = TKIND_INTERFACE
            impls.append((itf.base, 0))
            for m in itf.members:
                functions.append(m)
        else:
            _, clsid, listed = coclasses[name]
            type_kind, size, align, type_name, guid_text = TKIND_COCLASS, 8, 8, name, clsid
            flags = TYPEFLAG_FCANCREATE
            for words, iname in listed:
                impls.append((iname, (1 if 'default' in words else 0) | (2 if 'source' in words else 0)))
        out.u8(type_kind)
        out.text(type_name)
        out.text(help_text)
        out.guid(guid_text)
        out.u16(flags)
        out.u32(size)
        out.u16(align)
        out.u16(len(impls))
        for iname, iflags in impls:
            ref(iname)
            out.u16(iflags)
        out.u16(len(functions))
        for m in functions:
            out.i32(m.dispid)
            out.u8({'method': 1, 'get': 2, 'put': 4}[m.kind])
            out.u16(0 if by_name[name].dispatch_only else m.slot)
            out.text(m.name)
            out.text(m.help)
            out.u8(len(m.params))
            for p in m.params:
                out.text(p.name or None)
                param_typedesc(p)
                pflags = 0
                if not by_name[name].dispatch_only:
                    pflags = PARAMFLAG_FOUT if p.out else PARAMFLAG_FIN
                    if p.inout:
                        pflags |= PARAMFLAG_FIN
                if p.retval:
                    pflags |= PARAMFLAG_FRETVAL
                if p.optional:
                    pflags |= PARAMFLAG_FOPT
                if isinstance(p.default, int):
                    pflags |= PARAMFLAG_FHASDEFAULT
                out.u16(pflags)
                if isinstance(p.default, int):
                    out.i32(p.default)
        out.u16(len(variables))
        for memid, vname, (t, count), var_kind, value in variables:
            out.i32(memid)
            out.text(vname)
            typedesc(t, 0, count)
            out.u8(var_kind)
            out.i32(value)
        if alias:
            typedesc(alias, 0)
        else:
            out.u16(0)
    struct.pack_into('<I', out.data, size_at, len(out.data))
    return bytes(out.data)


def write_if_changed(path, data):
    try:
        with open(path, 'rb') as f:
            old = f.read()
    except OSError:
        old = None
    if old != data:
        with open(path, 'wb') as f:
            f.write(data)


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    description, header_path, source_path = sys.argv[1:4]
    try:
        lib = parse(description)
        by_name, records = resolve(lib)
        library = binary(lib, by_name, records)
    except Fail as error:
        sys.exit(f'{description}: {error}')
    lib.source = description.rsplit('/', 1)[-1]
    lib.source_path = description
    lib.header_name = header_path.rsplit('/', 1)[-1]
    h, s = [], []
    header(lib, h)
    source(lib, by_name, records, s)
    for path, lines in ((header_path, h), (source_path, s)):
        write_if_changed(path, ('\n'.join(lines) + '\n').encode('utf-8'))
    if len(sys.argv) == 5:
        write_if_changed(sys.argv[4], library)


if __name__ == '__main__':
    main()
