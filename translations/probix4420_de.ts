<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Probix4420</name>
    <message>
        <source>General</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source>Driver</source>
        <translation>Treiber</translation>
    </message>
    <message>
        <source>Setting</source>
        <translation>Einstellung</translation>
    </message>
    <message>
        <source>Diagnostic</source>
        <translation>Diagnose</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;About Probix4420...</source>
        <translation>Ü&amp;ber Probix4420...</translation>
    </message>
    <message>
        <source>Quit the application; prompts to save documents</source>
        <translation>Beendet das Programm; fragt, ob Dokumente gespeichert werden sollen</translation>
    </message>
    <message>
        <source>Display program information, version number and copyright</source>
        <translation>Zeigt Programminformationen, Versionsnummer und Copyright</translation>
    </message>
    <message>
        <source>&amp;Launch</source>
        <translation>&amp;Anzeigen</translation>
    </message>
    <message>
        <source>&amp;Enable Start Up Launch</source>
        <translation>Start beim &amp;Anmelden einschalten</translation>
    </message>
    <message>
        <source>&amp;Disable Start Up Launch</source>
        <translation>Start beim &amp;Anmelden ausschalten</translation>
    </message>
    <message>
        <source>&amp;Notify on Link Changes</source>
        <translation>Bei Verbindungsänderungen &amp;benachrichtigen</translation>
    </message>
    <message>
        <source>Simulated lab</source>
        <translation>Simuliertes Labor</translation>
    </message>
    <message>
        <source>This desktop has no notification area: closing the window ends the program.</source>
        <translation>Kein Infobereich: Schließen des Fensters beendet das Programm.</translation>
    </message>
    <message>
        <source>Network Adapters</source>
        <translation>Netzwerkadapter</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>MAC Address:</source>
        <translation>MAC-Adresse:</translation>
    </message>
    <message>
        <source>IP Address:</source>
        <translation>IP-Adresse:</translation>
    </message>
    <message>
        <source>Link Status:</source>
        <translation>Verbindung:</translation>
    </message>
    <message>
        <source>Speed:</source>
        <translation>Geschwindigkeit:</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
    <message>
        <source>More Information</source>
        <translation>Weitere Informationen</translation>
    </message>
    <message>
        <source>Statistics</source>
        <translation>Statistik</translation>
    </message>
    <message>
        <source>Item</source>
        <translation>Eintrag</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Wert</translation>
    </message>
    <message>
        <source>Packet Sent</source>
        <translation>Gesendete Pakete</translation>
    </message>
    <message>
        <source>Packet Received</source>
        <translation>Empfangene Pakete</translation>
    </message>
    <message>
        <source>Error(Send)</source>
        <translation>Fehler (Senden)</translation>
    </message>
    <message>
        <source>Error(Receive)</source>
        <translation>Fehler (Empfang)</translation>
    </message>
    <message>
        <source>Packets per Second</source>
        <translation>Pakete pro Sekunde</translation>
    </message>
    <message>
        <source>Sent</source>
        <translation>Gesendet</translation>
    </message>
    <message>
        <source>Received</source>
        <translation>Empfangen</translation>
    </message>
    <message>
        <source>Errors</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Show the Tray Icon</source>
        <translation>Symbol im Infobereich zeigen</translation>
    </message>
    <message>
        <source>Driver Descripton:</source>
        <translation>Treiberbeschreibung:</translation>
    </message>
    <message>
        <source>Driver Version:</source>
        <translation>Treiberversion:</translation>
    </message>
    <message>
        <source>Driver Date:</source>
        <translation>Treiberdatum:</translation>
    </message>
    <message>
        <source>Provider:</source>
        <translation>Anbieter:</translation>
    </message>
    <message>
        <source>Driver Files</source>
        <translation>Treiberdateien</translation>
    </message>
    <message>
        <source>INF File:</source>
        <translation>INF-Datei:</translation>
    </message>
    <message>
        <source>Binary File:</source>
        <translation>Programmdatei:</translation>
    </message>
    <message>
        <source>The following properties are available for this network adapter. 
Click the property you want to change on the left, and then select
its value on the right.</source>
        <translation>Für diesen Netzwerkadapter sind die folgenden Eigenschaften verfügbar.
Klicken Sie links auf die Eigenschaft, die Sie ändern möchten, und wählen Sie
rechts ihren Wert.</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Wert</translation>
    </message>
    <message>
        <source>Modify</source>
        <translation>Ändern</translation>
    </message>
    <message>
        <source>Not Present</source>
        <translation>Nicht vorhanden</translation>
    </message>
    <message>
        <source>Test items</source>
        <translation>Tests</translation>
    </message>
    <message>
        <source>Register Access</source>
        <translation>Registerzugriff</translation>
    </message>
    <message>
        <source>EEPROM Access</source>
        <translation>EEPROM-Zugriff</translation>
    </message>
    <message>
        <source>Loopback</source>
        <translation>Loopback</translation>
    </message>
    <message>
        <source>Link</source>
        <translation>Verbindung</translation>
    </message>
    <message>
        <source>External Loopback</source>
        <translation>Externer Loopback</translation>
    </message>
    <message>
        <source>Pass</source>
        <translation>Bestanden</translation>
    </message>
    <message>
        <source>Fail</source>
        <translation>Fehlgeschlagen</translation>
    </message>
    <message>
        <source>Repeat test</source>
        <translation>Test wiederholen</translation>
    </message>
    <message>
        <source>Start  Test</source>
        <translation>Test starten</translation>
    </message>
    <message>
        <source>Stop Test</source>
        <translation>Test anhalten</translation>
    </message>
    <message>
        <source>Summary:</source>
        <translation>Ergebnis:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Press Stop button to stop</source>
        <translation>Drücken Sie zum Anhalten auf „Test anhalten“</translation>
    </message>
    <message>
        <source>The properties could not be written; none changed.</source>
        <translation>Die Eigenschaften konnten nicht geschrieben werden; keine wurde geändert.</translation>
    </message>
</context>
</TS>
