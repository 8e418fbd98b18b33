"""One headless LibreOffice, driven through UNO for what --convert-to cannot
show: the type its detection gives each file (deep detection, by content),
and what the interaction handler hears while a damaged document loads.

usage: libreoffice_session.py -env:UserInstallation=URL -env:...=URL DETECT... DAMAGED
Prints "type PATH<TAB>TYPE" lines, "warning<TAB>MESSAGE" and "text<TAB>TEXT".
"""

import os
import subprocess
import sys
import time

import uno
import unohelper
from com.sun.star.beans import PropertyValue
from com.sun.star.task import XInteractionHandler

# Debian 12's bridge fails to hand a Python handler a request that is an
# exception: Python 3.11 sets "args" on it, which the struct wrapper refuses.
# Such attributes are kept on the wrapper (LibreOffice's own handler, in C++,
# never meets this).
_struct_setattr = uno._uno_struct__setattr__


def _tolerant_setattr(self, name, value):
    try:
        return _struct_setattr(self, name, value)
    except AttributeError:
        self.__dict__[name] = value


uno._uno_struct__setattr__ = _tolerant_setattr

profile = sys.argv[1:3]
detect = sys.argv[3:-1]
damaged = sys.argv[-1]
pipe = f"wordmarc_test_{os.getpid()}"


def prop(name, value):
    found = PropertyValue()
    found.Name, found.Value = name, value
    return found


class Recorder(unohelper.Base, XInteractionHandler):
    """Keeps every warning and approves it, as a user pressing OK does."""

    def __init__(self):
        self.warnings = []

    def handle(self, request):
        what = request.getRequest()
        if what.typeName == "com.sun.star.task.ErrorCodeRequest" and what.ErrCode & 0x80000000:
            self.warnings.append(what.Message)
        for continuation in request.getContinuations():
            if continuation.queryInterface(uno.getTypeByName("com.sun.star.task.XInteractionApprove")):
                continuation.select()
                return


office = subprocess.Popen(
    ["soffice", *profile, "--headless", "--norestore", "--nologo", f"--accept=pipe,name={pipe};urp;"],
    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    for _ in range(600):
        try:
            ctx = resolver.resolve(f"uno:pipe,name={pipe};urp;StarOffice.ComponentContext")
            break
        except Exception:
            time.sleep(0.1)
    else:
        sys.exit("LibreOffice did not answer on its pipe")
    smgr = ctx.ServiceManager
    detection = smgr.createInstanceWithContext("com.sun.star.document.TypeDetection", ctx)
    for path in detect:
        found = detection.queryTypeByDescriptor((prop("URL", uno.systemPathToFileUrl(path)),), True)
        print(f"type {path}\t{found[0]}")

    desktop = smgr.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
    recorder = Recorder()
    document = desktop.loadComponentFromURL(
        uno.systemPathToFileUrl(damaged), "_blank", 0, (prop("Hidden", True), prop("InteractionHandler", recorder)))
    if document is None:
        sys.exit("the damaged document did not load")
    print("warning\t" + " | ".join(recorder.warnings))
    print("text\t" + document.getText().getString().replace("\n", "\\n"))
    document.close(True)
    try:
        desktop.terminate()
    except Exception:
        pass  # the bridge goes down with the office
finally:
    try:
        office.wait(timeout=30)
    except subprocess.TimeoutExpired:
        office.kill()
