'''Vantoro's NetworkManager stand-in.

The stock dbusmock "networkmanager" template, extended with what Vantoro's
adapter layer uses and the stock one lacks: Device.HwAddress, Ip4Config
objects with NameserverData, GetAppliedConnection, Reapply, Update2, and an
Update that replaces a connection's settings the way NetworkManager does
instead of merging them.

Parameters (JSON given with -p): {"devices": [DEVICE, ...]} where DEVICE is
  number        the N of /org/freedesktop/NetworkManager/Devices/N
  interface     the kernel interface name
  type          NMDeviceType (1 ethernet, 32 loopback); default 1
  state         NMDeviceState; default 100 (activated)
  managed       default true
  driver, hw_address
  connection    absent for a device without one, else
                {"id", "method": "auto"|"manual", "dns": [dotted...],
                 "dns_data": [dotted...] (optional), "ignore_auto_dns": bool,
                 "address": "a.b.c.d/prefix" (optional), "gateway" (optional)}
  dhcp_dns      the servers an "auto" connection learns from DHCP

Test controls on the mock interface of /org/freedesktop:
  DumpDevice(s device_path) -> s   JSON: stored and applied settings, counts
  SetRefuseWrites(b)               Update, Update2 and Reapply are refused
                                   as polkit would refuse them
  SetUpdate2Missing(b)             Update2 is an unknown method (old managers)
  SetWriteDelay(d seconds)         Update2 and Update answer that much later
  SetRefuseReapply(b)              only Reapply is refused (the profile is stored)
  SetRefuseCheckpoint(b)           CheckpointCreate is refused as polkit would
  SetCheckpointDelay(d seconds)    CheckpointCreate answers that much later (a
                                   password prompt answered late); the
                                   checkpoint is made all the same
  SetRefuseRollback(b)             CheckpointRollback is refused as polkit would
  SetLoseLeaseOnReapply(b)         a Reapply that leaves a link on DHCP servers
                                   loses its lease, as NetworkManager 1.42 at
                                   times does: no DHCP servers show until the
                                   connection is activated again
  LeaveCheckpoint(s device_path, u timeout) -> o
                                   a checkpoint on the device as an ended writer
                                   (or another tool) leaves it
  RemoveDevice(s device_path)      the device disappears (unplugged); DumpDevice
                                   still shows its connection

Checkpoints (CheckpointCreate, CheckpointDestroy, CheckpointRollback,
CheckpointAdjustRollbackTimeout) keep a device's stored and applied settings
and its nameservers, and a rollback puts them back, as NetworkManager does; a
device that is gone is reported with result 1 and nothing of it is restored.
They are objects with Devices, Created and RollbackTimeout, listed in the
manager's Checkpoints; a device in one refuses another unless the flag
ALLOW_OVERLAPPING is given (NetworkManager 1.42's error and words), DESTROY_ALL
drops every other, and rolling one back drops the younger ones overlapping it.
The rollback timer runs: when it expires the checkpoint is rolled back.
ActivateConnection on a device's own connection applies its stored settings
afresh and takes a new lease.
'''

import json
import socket
import struct
import time
import uuid

import dbus
from gi.repository import GLib

import dbusmock
from dbusmock import MOCK_IFACE
from dbusmock.templates import networkmanager as stock
from dbusmock.templates.networkmanager import *  # noqa: F401,F403 pylint: disable=wildcard-import,unused-wildcard-import

IP4CONFIG_IFACE = 'org.freedesktop.NetworkManager.IP4Config'
CHECKPOINT_IFACE = 'org.freedesktop.NetworkManager.Checkpoint'
CHECKPOINT_PREFIX = '/org/freedesktop/NetworkManager/Checkpoint/'
DESTROY_ALL = 0x01
ALLOW_OVERLAPPING = 0x08
DEVICES_PREFIX = '/org/freedesktop/NetworkManager/Devices/'

CONTROLS = {'refuse_writes': False, 'update2_missing': False, 'write_delay': 0.0,
            'refuse_reapply': False, 'refuse_checkpoint': False, 'refuse_rollback': False,
            'checkpoint_delay': 0.0,
            'lose_lease': False, 'keep_automatic': False}
CHECKPOINTS = {}
# timeouts: of every CheckpointCreate; adjusted: of every
# CheckpointAdjustRollbackTimeout; expired: rolled back by their timer.
CHECKPOINT_COUNTS = {'created': 0, 'destroyed': 0, 'rolled_back': 0, 'expired': 0,
                     'timeouts': [], 'adjusted': []}
GONE = {}


def _dotted_to_u32(text):
    return dbus.UInt32(struct.unpack('=I', socket.inet_aton(text))[0])


def _u32_to_dotted(value):
    return socket.inet_ntoa(struct.pack('=I', int(value)))


def _build_settings(spec):
    conn = spec['connection']
    ipv4 = {
        'method': dbus.String(conn.get('method', 'auto')),
        'dns': dbus.Array([_dotted_to_u32(a) for a in conn.get('dns', [])], signature='u'),
        'dns-search': dbus.Array(['example.test'], signature='s'),
        'ignore-auto-dns': dbus.Boolean(conn.get('ignore_auto_dns', False)),
        'route-metric': dbus.Int64(100),
    }
    if 'dns_data' in conn:
        ipv4['dns-data'] = dbus.Array(conn['dns_data'], signature='s')
    if 'address' in conn:
        address, prefix = conn['address'].split('/')
        ipv4['address-data'] = dbus.Array(
            [dbus.Dictionary({'address': dbus.String(address), 'prefix': dbus.UInt32(int(prefix))},
                             signature='sv')], signature='a{sv}')
    if 'gateway' in conn:
        ipv4['gateway'] = dbus.String(conn['gateway'])
    mac = bytes(int(x, 16) for x in spec.get('hw_address', '00:00:00:00:00:00').split(':'))
    return {
        'connection': {
            'id': dbus.String(conn.get('id', spec['interface'])),
            'uuid': dbus.String(str(uuid.uuid5(uuid.NAMESPACE_DNS, spec['interface']))),
            'type': dbus.String('802-3-ethernet'),
            'interface-name': dbus.String(spec['interface']),
            'autoconnect-priority': dbus.Int32(5),
            'timestamp': dbus.UInt64(1700000000),
        },
        '802-3-ethernet': {
            'mac-address': dbus.ByteArray(mac),
            'mtu': dbus.UInt32(1500),
        },
        'ipv4': ipv4,
        'ipv6': {'method': dbus.String('ignore')},
        'proxy': {},
    }


def _copy_settings(settings):
    return {name: dict(values) for name, values in settings.items()}


def _servers_in_use(applied, dhcp_dns):
    '''What NetworkManager would put into the device's IPv4 configuration.'''
    ipv4 = applied.get('ipv4', {})
    if 'dns-data' in ipv4:
        static = [str(a) for a in ipv4['dns-data']]
    else:
        static = [_u32_to_dotted(a) for a in ipv4.get('dns', [])]
    automatic = str(ipv4.get('method', 'auto')) == 'auto' and not bool(ipv4.get('ignore-auto-dns', False))
    if CONTROLS['keep_automatic'] and str(ipv4.get('method', 'auto')) == 'auto':
        # A manager that keeps a router's servers in force whatever the
        # setting says, behind the static ones.
        return static + [a for a in dhcp_dns if a not in static]
    return (list(dhcp_dns) if automatic else []) + static


def _nameserver_properties(servers):
    return {
        'NameserverData': dbus.Array(
            [dbus.Dictionary({'address': dbus.String(a)}, signature='sv') for a in servers],
            signature='a{sv}'),
        'Nameservers': dbus.Array([_dotted_to_u32(a) for a in servers], signature='u'),
    }


def _refuse_if_asked():
    if CONTROLS['refuse_writes']:
        _refuse('modify this connection')


def _connection_update(self, settings):
    _refuse_if_asked()
    time.sleep(CONTROLS['write_delay'])
    # NetworkManager replaces the whole settings; a setting left out is gone.
    self.settings = _copy_settings(settings)
    self.update_count += 1
    self.EmitSignal(CSETTINGS_IFACE, 'Updated', '', [])


def _connection_update2(self, settings, flags, _args):
    if CONTROLS['update2_missing']:
        raise dbus.exceptions.DBusException('No such method "Update2"',
                                            name='org.freedesktop.DBus.Error.UnknownMethod')
    _connection_update(self, settings)
    self.update_count -= 1
    self.update2_count += 1
    self.update2_flags.append(int(flags))
    return dbus.Dictionary({}, signature='sv')


def _connection_get_settings(self):
    return dbus.Dictionary({name: dbus.Dictionary(values, signature='sv')
                            for name, values in self.settings.items()}, signature='sa{sv}')


def _device_reapply(self, connection, _version, _flags):
    _refuse_if_asked()
    if CONTROLS['refuse_reapply']:
        _refuse('reapply')
    if self.settings_path is None:
        raise dbus.exceptions.DBusException('Device is not activated',
                                            name='org.freedesktop.NetworkManager.Device.NotActive')
    if len(connection) > 0:
        self.applied = _copy_settings(connection)
    else:
        self.applied = _copy_settings(dbusmock.get_object(self.settings_path).settings)
    self.reapply_count += 1
    if CONTROLS['lose_lease'] and str(self.applied['ipv4'].get('method', 'auto')) == 'auto':
        self.lease_lost = True
    _publish_servers(self)


def _publish_servers(device):
    """The live servers always follow the applied connection (and the lease)."""
    if device.ip4_path == '/':
        return
    ip4 = dbusmock.get_object(device.ip4_path)
    lease = [] if device.lease_lost else device.dhcp_dns
    for name, value in _nameserver_properties(_servers_in_use(device.applied, lease)).items():
        ip4.Set(IP4CONFIG_IFACE, name, value)


def _device_get_applied(self, _flags):
    if self.settings_path is None:
        raise dbus.exceptions.DBusException('Device is not activated',
                                            name='org.freedesktop.NetworkManager.Device.NotActive')
    return (dbus.Dictionary({name: dbus.Dictionary(values, signature='sv')
                             for name, values in self.applied.items()}, signature='sa{sv}'),
            dbus.UInt64(self.reapply_count + 1))


def _refuse(what):
    raise dbus.exceptions.DBusException(f'Not authorized to {what}',
                                        name='org.freedesktop.NetworkManager.PermissionDenied')


def _snapshot(device_path):
    device = dbusmock.get_object(device_path)
    connection = dbusmock.get_object(device.settings_path) if device.settings_path else None
    return {'settings': _copy_settings(connection.settings) if connection else None,
            'applied': _copy_settings(device.applied)}


def _boottime_ms():
    return int(time.clock_gettime(time.CLOCK_BOOTTIME) * 1000)


def _arm(path, timeout):
    '''(Re)starts the checkpoint's rollback timer, `timeout` seconds from now; 0 stops it.'''
    checkpoint = CHECKPOINTS[path]
    if checkpoint['timer'] is not None:
        GLib.source_remove(checkpoint['timer'])
        checkpoint['timer'] = None
    if timeout > 0:
        checkpoint['timer'] = GLib.timeout_add(int(timeout) * 1000, _expire, path)
    elapsed = (_boottime_ms() - checkpoint['created']) // 1000
    dbusmock.get_object(path).Set(CHECKPOINT_IFACE, 'RollbackTimeout',
                                  dbus.UInt32(elapsed + int(timeout) if timeout > 0 else 0))


def _drop(path):
    checkpoint = CHECKPOINTS.pop(path)
    if checkpoint['timer'] is not None:
        GLib.source_remove(checkpoint['timer'])
    manager = dbusmock.get_object(MANAGER_OBJ)
    manager.RemoveObject(path)
    manager.Set(MANAGER_IFACE, 'Checkpoints',
                dbus.Array([dbus.ObjectPath(p) for p in CHECKPOINTS], signature='o'))


def _create(devices, timeout, flags):
    if flags & DESTROY_ALL:
        for path in list(CHECKPOINTS):
            _drop(path)
    if not flags & ALLOW_OVERLAPPING:
        for path, taken in CHECKPOINTS.items():
            for device in devices:
                if str(device) in taken['devices']:
                    name = dbusmock.get_object(str(device)).Get(DEVICE_IFACE, 'Interface')
                    raise dbus.exceptions.DBusException(
                        f"device '{name}' is already included in checkpoint {path}",
                        name='org.freedesktop.NetworkManager.InvalidArguments')
    CHECKPOINT_COUNTS['created'] += 1
    path = f'{CHECKPOINT_PREFIX}{CHECKPOINT_COUNTS["created"]}'
    created = _boottime_ms()
    CHECKPOINTS[path] = {'devices': {str(d): _snapshot(str(d)) for d in devices},
                         'created': created, 'timer': None}
    manager = dbusmock.get_object(MANAGER_OBJ)
    manager.AddObject(path, CHECKPOINT_IFACE,
                      {'Devices': dbus.Array([dbus.ObjectPath(d) for d in devices], signature='o'),
                       'Created': dbus.Int64(created),
                       'RollbackTimeout': dbus.UInt32(int(timeout))}, [])
    manager.Set(MANAGER_IFACE, 'Checkpoints',
                dbus.Array([dbus.ObjectPath(p) for p in CHECKPOINTS], signature='o'))
    _arm(path, int(timeout))
    return dbus.ObjectPath(path)


def _checkpoint_create(_self, devices, timeout, flags):
    if CONTROLS['refuse_checkpoint']:
        _refuse('create a checkpoint')
    time.sleep(CONTROLS['checkpoint_delay'])
    CHECKPOINT_COUNTS['timeouts'].append(int(timeout))
    return _create(devices, timeout, int(flags))


def _checkpoint(path):
    if str(path) not in CHECKPOINTS:
        raise dbus.exceptions.DBusException(f'checkpoint {path} does not exist',
                                            name='org.freedesktop.NetworkManager.InvalidArguments')
    return CHECKPOINTS[str(path)]


def _checkpoint_destroy(_self, path):
    _checkpoint(path)
    _drop(str(path))
    CHECKPOINT_COUNTS['destroyed'] += 1


def _checkpoint_adjust(_self, path, timeout):
    _checkpoint(path)
    CHECKPOINT_COUNTS['adjusted'].append(int(timeout))
    _arm(str(path), int(timeout))


def _roll_back(path):
    '''Puts the checkpoint's devices back and drops it, with the younger ones
    that overlap it.'''
    checkpoint = CHECKPOINTS[path]
    results = {}
    for device_path, saved in checkpoint['devices'].items():
        if device_path in GONE:
            results[device_path] = dbus.UInt32(1)
            continue
        device = dbusmock.get_object(device_path)
        if saved['settings'] is not None:
            dbusmock.get_object(device.settings_path).settings = _copy_settings(saved['settings'])
        device.applied = _copy_settings(saved['applied'])
        # The device is activated again, with a fresh lease.
        device.lease_lost = False
        _publish_servers(device)
        results[device_path] = dbus.UInt32(0)
    for other, taken in list(CHECKPOINTS.items()):
        if other != path and taken['created'] >= checkpoint['created'] and \
                set(taken['devices']) & set(checkpoint['devices']):
            _drop(other)
    _drop(path)
    return results


def _checkpoint_rollback(_self, path):
    if CONTROLS['refuse_rollback']:
        _refuse('roll back a checkpoint')
    _checkpoint(path)
    CHECKPOINT_COUNTS['rolled_back'] += 1
    return dbus.Dictionary(_roll_back(str(path)), signature='su')


def _expire(path):
    if path in CHECKPOINTS:
        CHECKPOINTS[path]['timer'] = None
        CHECKPOINT_COUNTS['expired'] += 1
        _roll_back(path)
    return False


def _activate_connection(self, connection, device_path, specific):
    '''A device's own connection is applied afresh from its stored settings,
    with a new lease; anything else goes to the stock template.'''
    device = dbusmock.get_object(str(device_path)) if str(device_path) in dbusmock.get_objects() else None
    if device is None or getattr(device, 'settings_path', None) != str(connection):
        return stock.activate_connection(self, connection, device_path, specific)
    device.applied = _copy_settings(dbusmock.get_object(device.settings_path).settings)
    device.lease_lost = False
    device.activation_count += 1
    _publish_servers(device)
    return device.Get(DEVICE_IFACE, 'ActiveConnection')


def _append_property(path, iface, name, value):
    obj = dbusmock.get_object(path)
    items = obj.Get(iface, name)
    items.append(value)
    obj.Set(iface, name, items)


def _add_device(mock, spec):
    number = int(spec['number'])
    path = DEVICES_PREFIX + str(number)
    settings_path = None
    active_path = '/'
    ip4_path = '/'
    if 'connection' in spec:
        settings_path = f'{SETTINGS_OBJ}/{number}'
        active_path = f'/org/freedesktop/NetworkManager/ActiveConnection/{number}'
        ip4_path = f'/org/freedesktop/NetworkManager/IP4Config/{number}'
        settings = _build_settings(spec)

        mock.AddObject(settings_path, CSETTINGS_IFACE,
                       {'Unsaved': False, 'Flags': dbus.UInt32(0), 'Filename': ''},
                       [('GetSettings', '', 'a{sa{sv}}', 'ret = self.standin_get_settings(self)'),
                        ('Update', 'a{sa{sv}}', '', 'self.standin_update(self, args[0])'),
                        ('Update2', 'a{sa{sv}}ua{sv}', 'a{sv}',
                         'ret = self.standin_update2(self, args[0], args[1], args[2])'),
                        ('Save', '', '', '')])
        connection = dbusmock.get_object(settings_path)
        connection.settings = settings
        connection.update_count = 0
        connection.update2_count = 0
        connection.update2_flags = []
        connection.standin_get_settings = _connection_get_settings
        connection.standin_update = _connection_update
        connection.standin_update2 = _connection_update2
        mock.object_manager_emit_added(settings_path)
        _append_property(SETTINGS_OBJ, SETTINGS_IFACE, 'Connections', dbus.ObjectPath(settings_path))

        mock.AddObject(ip4_path, IP4CONFIG_IFACE,
                       _nameserver_properties(_servers_in_use(settings, spec.get('dhcp_dns', []))), [])
        mock.object_manager_emit_added(ip4_path)

        mock.AddObject(active_path, ACTIVE_CONNECTION_IFACE,
                       {'Connection': dbus.ObjectPath(settings_path),
                        'Devices': dbus.Array([dbus.ObjectPath(path)], signature='o'),
                        'Id': settings['connection']['id'],
                        'Uuid': settings['connection']['uuid'],
                        'Type': dbus.String('802-3-ethernet'),
                        'State': dbus.UInt32(2),
                        'Default': False,
                        'Vpn': False,
                        'Ip4Config': dbus.ObjectPath(ip4_path)}, [])
        mock.object_manager_emit_added(active_path)
        _append_property(MANAGER_OBJ, MANAGER_IFACE, 'ActiveConnections', dbus.ObjectPath(active_path))

    state = int(spec.get('state', 100))
    mock.AddObject(path, DEVICE_IFACE, {
        'DeviceType': dbus.UInt32(int(spec.get('type', 1))),
        'State': dbus.UInt32(state),
        'StateReason': (dbus.UInt32(state), dbus.UInt32(0)),
        'Interface': dbus.String(spec['interface']),
        'IpInterface': dbus.String(spec['interface'] if state == 100 else ''),
        'Driver': dbus.String(spec.get('driver', '')),
        'HwAddress': dbus.String(spec.get('hw_address', '')),
        'Managed': dbus.Boolean(spec.get('managed', True)),
        'ActiveConnection': dbus.ObjectPath(active_path),
        'Ip4Config': dbus.ObjectPath(ip4_path),
        'AvailableConnections': dbus.Array([dbus.ObjectPath(settings_path)] if settings_path else [],
                                           signature='o'),
        'Autoconnect': True,
        'Mtu': dbus.UInt32(1500),
    }, [('Reapply', 'a{sa{sv}}tu', '', 'self.standin_reapply(self, args[0], args[1], args[2])'),
        ('GetAppliedConnection', 'u', 'a{sa{sv}}t', 'ret = self.standin_get_applied(self, args[0])'),
        ('Disconnect', '', '', '')])
    device = dbusmock.get_object(path)
    device.settings_path = settings_path
    device.ip4_path = ip4_path
    device.dhcp_dns = list(spec.get('dhcp_dns', []))
    device.applied = _copy_settings(dbusmock.get_object(settings_path).settings) if settings_path else {}
    device.reapply_count = 0
    device.activation_count = 0
    device.lease_lost = False
    device.standin_reapply = _device_reapply
    device.standin_get_applied = _device_get_applied
    mock.object_manager_emit_added(path)
    _append_property(MANAGER_OBJ, MANAGER_IFACE, 'Devices', dbus.ObjectPath(path))


def load(mock, parameters):
    stock.load(mock, parameters)
    manager = dbusmock.get_object(MANAGER_OBJ)
    manager.Set(MANAGER_IFACE, 'Version', dbus.String('1.42.4'))
    manager.standin_checkpoint_create = _checkpoint_create
    manager.standin_checkpoint_destroy = _checkpoint_destroy
    manager.standin_checkpoint_rollback = _checkpoint_rollback
    manager.standin_checkpoint_adjust = _checkpoint_adjust
    manager.activate_connection = _activate_connection
    manager.AddProperty(MANAGER_IFACE, 'Checkpoints', dbus.Array([], signature='o'))
    manager.AddMethods(MANAGER_IFACE, [
        ('CheckpointCreate', 'aouu', 'o',
         'ret = self.standin_checkpoint_create(self, args[0], args[1], args[2])'),
        ('CheckpointDestroy', 'o', '', 'self.standin_checkpoint_destroy(self, args[0])'),
        ('CheckpointRollback', 'o', 'a{su}', 'ret = self.standin_checkpoint_rollback(self, args[0])'),
        ('CheckpointAdjustRollbackTimeout', 'ou', '',
         'self.standin_checkpoint_adjust(self, args[0], args[1])'),
    ])
    devices = parameters.get('devices', [])
    if isinstance(devices, str):
        devices = json.loads(devices)
    for spec in devices:
        _add_device(mock, spec)


def _plain(value):
    '''D-Bus values as JSON-ready Python values (byte arrays as lists of numbers).'''
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (bytes, dbus.ByteArray)):
        return list(value)
    if isinstance(value, int):
        return int(value)
    if isinstance(value, float):
        return float(value)
    if isinstance(value, str):
        return str(value)
    if isinstance(value, dict):
        return {str(k): _plain(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [_plain(v) for v in value]
    return repr(value)


_SCALAR_SIGNATURES = [
    (dbus.Boolean, 'b'), (dbus.Byte, 'y'), (dbus.Int16, 'n'), (dbus.UInt16, 'q'),
    (dbus.Int32, 'i'), (dbus.UInt32, 'u'), (dbus.Int64, 'x'), (dbus.UInt64, 't'),
    (dbus.Double, 'd'), (dbus.ObjectPath, 'o'), (dbus.Signature, 'g'), (dbus.String, 's'),
]


def _signature_of(value):
    if isinstance(value, dbus.ByteArray):
        return 'ay'
    if isinstance(value, dbus.Array):
        return 'a' + str(value.signature or '')
    if isinstance(value, dbus.Dictionary):
        return 'a{' + str(value.signature or '') + '}'
    for kind, signature in _SCALAR_SIGNATURES:
        if isinstance(value, kind):
            return signature
    return type(value).__name__


def _signatures(settings):
    '''The D-Bus type each stored value travelled with, e.g. "ipv4.dns": "au".'''
    return {f'{name}.{key}': _signature_of(value)
            for name, values in settings.items() for key, value in values.items()}


@dbus.service.method(MOCK_IFACE, in_signature='s', out_signature='s')
def DumpDevice(_self, device_path):
    counts = dict(CHECKPOINT_COUNTS, live=len(CHECKPOINTS), paths=sorted(CHECKPOINTS))
    if device_path in GONE:
        connection = dbusmock.get_object(GONE[device_path])
        return json.dumps({'gone': True, 'settings': _plain(connection.settings),
                           'checkpoints': counts})
    device = dbusmock.get_object(device_path)
    result = {'reapply_count': device.reapply_count, 'activation_count': device.activation_count,
              'applied': _plain(device.applied),
              'checkpoints': counts}
    if device.settings_path is not None:
        connection = dbusmock.get_object(device.settings_path)
        result.update({'settings': _plain(connection.settings),
                       'signatures': _signatures(connection.settings),
                       'update_count': connection.update_count,
                       'update2_count': connection.update2_count,
                       'update2_flags': connection.update2_flags})
    ip4 = dbusmock.get_object(device.ip4_path) if device.ip4_path != '/' else None
    if ip4 is not None:
        result['nameservers'] = [str(e['address']) for e in ip4.Get(IP4CONFIG_IFACE, 'NameserverData')]
    return json.dumps(result)


@dbus.service.method(MOCK_IFACE, in_signature='b', out_signature='')
def SetRefuseWrites(_self, refuse):
    CONTROLS['refuse_writes'] = bool(refuse)


@dbus.service.method(MOCK_IFACE, in_signature='b', out_signature='')
def SetUpdate2Missing(_self, missing):
    CONTROLS['update2_missing'] = bool(missing)


@dbus.service.method(MOCK_IFACE, in_signature='d', out_signature='')
def SetWriteDelay(_self, seconds):
    CONTROLS['write_delay'] = float(seconds)


@dbus.service.method(MOCK_IFACE, in_signature='b', out_signature='')
def SetRefuseReapply(_self, refuse):
    CONTROLS['refuse_reapply'] = bool(refuse)


@dbus.service.method(MOCK_IFACE, in_signature='b', out_signature='')
def SetRefuseCheckpoint(_self, refuse):
    CONTROLS['refuse_checkpoint'] = bool(refuse)


@dbus.service.method(MOCK_IFACE, in_signature='d', out_signature='')
def SetCheckpointDelay(_self, seconds):
    CONTROLS['checkpoint_delay'] = float(seconds)


@dbus.service.method(MOCK_IFACE, in_signature='b', out_signature='')
def SetRefuseRollback(_self, refuse):
    CONTROLS['refuse_rollback'] = bool(refuse)


@dbus.service.method(MOCK_IFACE, in_signature='b', out_signature='')
def SetLoseLeaseOnReapply(_self, lose):
    CONTROLS['lose_lease'] = bool(lose)


@dbus.service.method(MOCK_IFACE, in_signature='b', out_signature='')
def SetKeepAutomaticServers(_self, keep):
    CONTROLS['keep_automatic'] = bool(keep)


@dbus.service.method(MOCK_IFACE, in_signature='su', out_signature='o')
def LeaveCheckpoint(_self, device_path, timeout):
    return _create([dbus.ObjectPath(device_path)], int(timeout), 0)


@dbus.service.method(MOCK_IFACE, in_signature='s', out_signature='')
def RemoveDevice(self, device_path):
    device = dbusmock.get_object(device_path)
    GONE[device_path] = device.settings_path
    self.RemoveObject(device_path)
