# Writes a DBC file with canmatrix (UTF-8): what another tool's file looks like to our reader,
# with node lists, attributes, value tables and several receivers that our model passes over.
import sys

import canmatrix
import canmatrix.formats

db = canmatrix.CanMatrix()
for name in ('ECU1', 'ECU2', 'ECU3'):
    db.add_ecu(canmatrix.Ecu(name))
db.add_frame_defines('GenMsgCycleTime', 'INT 0 65535')

f1 = canmatrix.Frame('EngineData', arbitration_id=canmatrix.ArbitrationId(0x123), size=8,
                     transmitters=['ECU1'], comment='Motor, "Hauptwerte"\nzweite Zeile')
f1.add_attribute('GenMsgCycleTime', '100')
speed = canmatrix.Signal('Speed', start_bit=12, size=16, is_little_endian=True, is_signed=False,
                         factor='0.01', offset='-40', min='-40', max='615.35', unit='km/h',
                         receivers=['ECU2', 'ECU3'], comment='Speed, filtered.')
speed.add_values(0, 'stop')
speed.add_values(1, 'slow')
f1.add_signal(speed)
temp = canmatrix.Signal('Temp', size=12, is_little_endian=False, is_signed=True, factor='0.000001',
                        offset='0.00005', min='-1.5E20', max='100', unit='°C', receivers=['ECU2'],
                        comment='Öltemperatur 2³')
temp.set_startbit(39, bitNumbering=1, startLittle=False)
f1.add_signal(temp)
f1.add_signal(canmatrix.Signal('Load', start_bit=56, size=8, is_little_endian=True, max='100', unit='%'))
db.add_frame(f1)

f2 = canmatrix.Frame('ExtMux', arbitration_id=canmatrix.ArbitrationId(0x18FF1234, extended=True), size=8,
                     transmitters=['ECU2'])
f2.add_signal(canmatrix.Signal('Sel', start_bit=0, size=8, is_little_endian=True, multiplex='Multiplexor',
                               unit='km h'))
f2.add_signal(canmatrix.Signal('Val3', start_bit=8, size=32, is_little_endian=True, is_signed=True,
                               multiplex=3, is_float=True, max='1e9'))
f2.add_signal(canmatrix.Signal('Val4', start_bit=8, size=16, is_little_endian=True, multiplex=4,
                               factor='1.5E20'))
db.add_frame(f2)

canmatrix.formats.dumpp({'': db}, sys.argv[1], dbcExportEncoding='utf8', dbcExportCommentEncoding='utf8')
