/*
 * Constants for bus names, object paths, interface names and error names, grouped by kind into
 * namespaces, followed by a few chassis power values. Each `constexpr auto` initialised with a
 * string literal is a `const char* const` with internal linkage. Adding one to a std::string
 * builds the full names used elsewhere.
 */
#pragma once

// Bus names, object paths, interfaces and error names of the platform
// services that this process stands in for.

namespace standin
{

namespace service
{
constexpr auto settings = "xyz.openbmc_project.Settings";
constexpr auto inventory = "xyz.openbmc_project.Inventory.Manager";
constexpr auto logging = "xyz.openbmc_project.Logging";
constexpr auto mapper = "xyz.openbmc_project.ObjectMapper";
constexpr auto systemd = "org.freedesktop.systemd1";
constexpr auto chassis = "xyz.openbmc_project.State.Chassis";
} // namespace service

namespace path
{
// Inventory objects are this root plus a relative path that begins with '/'.
constexpr auto inventoryRoot = "/xyz/openbmc_project/inventory";
constexpr auto loggingRoot = "/xyz/openbmc_project/logging";
// Ends with '/', so appending an id such as "7" gives the entry's path directly.
constexpr auto loggingEntries = "/xyz/openbmc_project/logging/entry/";
constexpr auto mapper = "/xyz/openbmc_project/object_mapper";
constexpr auto systemd = "/org/freedesktop/systemd1";
// Ends with '/', so a suffix appended to it forms a child path.
constexpr auto systemdJobs = "/org/freedesktop/systemd1/job/";
constexpr auto chassis = "/xyz/openbmc_project/state/chassis0";
constexpr auto testControl = "/xyz/openbmc_project/test/control";
} // namespace path

namespace interface
{
constexpr auto inventoryManager = "xyz.openbmc_project.Inventory.Manager";
constexpr auto loggingCreate = "xyz.openbmc_project.Logging.Create";
constexpr auto loggingEntry = "xyz.openbmc_project.Logging.Entry";
constexpr auto mapper = "xyz.openbmc_project.ObjectMapper";
constexpr auto systemdManager = "org.freedesktop.systemd1.Manager";
constexpr auto chassis = "xyz.openbmc_project.State.Chassis";
constexpr auto testControl = "xyz.openbmc_project.Test.Control";
constexpr auto properties = "org.freedesktop.DBus.Properties";
constexpr auto introspectable = "org.freedesktop.DBus.Introspectable";
constexpr auto peer = "org.freedesktop.DBus.Peer";
// ObjectStore refuses this interface and the three above it as registrable names.
constexpr auto objectManager = "org.freedesktop.DBus.ObjectManager";
} // namespace interface

namespace error
{
// The reply ObjectStore gives for invalid paths, interface names and property names;
// InventoryManager passes it on.
constexpr auto invalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
constexpr auto unknownObject = "org.freedesktop.DBus.Error.UnknownObject";
constexpr auto unknownInterface = "org.freedesktop.DBus.Error.UnknownInterface";
constexpr auto unknownProperty = "org.freedesktop.DBus.Error.UnknownProperty";
// LoggingService's reply for an unrecognised severity.
constexpr auto invalidArgument =
    "xyz.openbmc_project.Common.Error.InvalidArgument";
// ObjectMapper's reply when nothing matches.
constexpr auto resourceNotFound =
    "xyz.openbmc_project.Common.Error.ResourceNotFound";
constexpr auto noSuchUnit = "org.freedesktop.systemd1.NoSuchUnit";
// What a settings service built with sdbusplus answers to a Set of a
// property typed as an enumeration with a string that names no value of it.
constexpr auto invalidEnumString =
    "xyz.openbmc_project.sdbusplus.Error.InvalidEnumString";
constexpr auto invalidEnumStringMessage =
    "An enumeration mapping was attempted for which no valid enumeration "
    "value exists.";
} // namespace error

constexpr auto chassisPowerState = "CurrentPowerState";
constexpr auto chassisPowerOn =
    "xyz.openbmc_project.State.Chassis.PowerState.On";
constexpr auto chassisPowerOff =
    "xyz.openbmc_project.State.Chassis.PowerState.Off";
constexpr auto hardPowerOffTarget = "obmc-chassis-hard-poweroff@0.target";

} // namespace standin
