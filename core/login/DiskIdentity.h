#pragma once
// The disk identity: the part of the program ID that names the computer.
//
// It used to be the volume serial number of drive C: as 8 upper-case
// hexadecimal digits. Here it is 8 upper-case hexadecimal digits derived
// from the machine id (/etc/machine-id, else /var/lib/dbus/machine-id)
// through a hash of this program's own, so it is stable on one machine and
// reveals nothing of the machine id. Empty when no machine id can be read.

#include <QString>
#include <QStringList>

namespace kt {

// The identity derived from one machine id text (surrounding blanks and
// line breaks play no part); empty for an empty text.
QString DiskIdentityOf(const QString& machineId);

// The identity of this machine: the first machine-id file that holds a
// non-empty text; "" when there is none.
QString VolumeSerialText();

// The files VolumeSerialText reads, in order. Tests point them elsewhere; an
// empty list restores the system's files.
void SetMachineIdFiles(const QStringList& files);

} // namespace kt
