#!/usr/bin/env python3
"""Makes a type library's C++ face from its readable description.

  typelibgen.py <description> <header.h> <source.cpp>

The header declares the library's records, enumerations and interfaces (slot for slot) with
their identifiers; the source holds the description tables that IDispatch answers from, and a
proxy and a stub per interface for calls between processes. Including the header registers
the library with the marshaller.

Description lines (indentation is free, '#' starts a comment):
  library <name> {<LIBID>} <major>.<minor>      helpstring "..."   import <name>   include <header>
  record <name> [cname <C++ name>]               field <type>[<n>] <name>
  enum <name> [cname <C++ name>]                 <item> = <value>
  interface <name> {<IID>} : <base> [extern]     (dual; extern: declared elsewhere)
  dispinterface <name> {<DIID>}
  get|put|method <name> [id(<dispid>)] (<param>, ...)   helpstring "..." on the next line
  coclass <name> {<CLSID>}                       [default] [source] interface <name>
A parameter is [out|inout] [retval] [optional(<value>|null)] <type> [<name>].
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
            m = re.fullmatch(r'(\w+)(?:\s+cname\s+(\w+))?', rest)
            lib.records.append((m.group(1), m.group(2) or m.group(1), []))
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
                iid = f'&__uuidof({p.type})' if p.kind == 'Interface' else 'nullptr'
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


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    description, header_path, source_path = sys.argv[1:]
    try:
        lib = parse(description)
        by_name, records = resolve(lib)
    except Fail as error:
        sys.exit(f'{description}: {error}')
    lib.source = description.rsplit('/', 1)[-1]
    lib.source_path = description
    lib.header_name = header_path.rsplit('/', 1)[-1]
    h, s = [], []
    header(lib, h)
    source(lib, by_name, records, s)
    for path, lines in ((header_path, h), (source_path, s)):
        new = '\n'.join(lines) + '\n'
        try:
            old = open(path, encoding='utf-8').read()
        except OSError:
            old = None
        if old != new:
            with open(path, 'w', encoding='utf-8') as f:
                f.write(new)


if __name__ == '__main__':
    main()
