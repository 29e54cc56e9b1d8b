// The string table: every number the program asks for with LoadText must
// load to exactly its Italian text (accents, quotes and line feeds
// included), and nothing else may be in the table, because a text that
// appears for an unused number would be offered to translators and an
// unexpected empty text has its own meaning to the message block.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "resources/resource_ids.h"
#include "ui/localized_resources.h"
#include "ui/module_rcdata.h"
#include "ui/resource_table.h"

namespace {

// The reference for two tests: one loads each number and compares the text character by character,
// the other takes the keys as the full list of numbers allowed. A text added to the table
// therefore needs a row here, and a removed one must lose its row. Line feeds, tabs and %s or %d
// placeholders are part of the comparison. The map is built on the first call and shared by
// reference afterwards. A number entered twice would keep its first text without any warning, as a
// map drops later duplicates.
const std::map<unsigned, std::wstring>& ExpectedTexts() {
  static const std::map<unsigned, std::wstring> texts = {
      {100, L"Seleziona la cartella di destinazione"},
      {101, L"Estrazione di %s"},
      {102, L"Salto di %s"},
      {103, L"Fine dell'archivio inaspettata"},
      {104, L"L'intestazione del file \"%s\" \u00e8 danneggiata"},
      {105, L"Individuata intestazione danneggiata"},
      {106, L"L'intestazione principale dell'archivio \u00e8 danneggiata"},
      {110, L"L'intestazione del commento \u00e8 danneggiata"},
      {111, L"Il commento dell'archivio \u00e8 danneggiato"},
      {112, L"Memoria insufficente"},
      {113, L"Metodo sconsociuto in %s"},
      {114, L"Impossibile aprire %s"},
      {120, L"Impossibile creare %s"},
      {121, L"Impossibile creare la cartella %s"},
      {122, L"Integrit\u00e0 fallita per il file cifrato %s. File danneggiato o Parola chiave errata."},
      {123, L"Integrit\u00e0 fallita per %s"},
      {124, L"Errore integrit\u00e0 per dati compressi in %s"},
      {131, L"Errore di scrittura per il file %s. Probabile disco pieno"},
      {132, L"Errore di lettura del file %s"},
      {133, L"Errore chiusura file"},
      {134, L"Il volume richiesto \u00e8 assente"},
      {140, L"L'archivio o \u00e8 in un formato sconosciuto o \u00e8 danneggiato"},
      {141, L"Estrazione da %s"},
      {142, L"Volume seguente"},
      {143, L"L'intestazione dell'archivio \u00e8 danneggiata"},
      {144, L"&Chiudi"},
      {150, L"Errore"},
      {151, L"Sono stati riscontrati degli errori durante l'operazione.\nLeggi le informazioni riportate nella finestra per ottenere ulteriori dettagli"},
      {152, L"bytes"},
      {153, L"modificato il"},
      {154, L"cartella non accessibile"},
      {160, L"Alcuni file potrebbero non essere stati creati.\nChiudi tutte le applicazioni, riavvia Windows e riesegui questa installazione"},
      {161, L"Alcuni file da installare sono danneggiati.\nRipreleva una nuova copia e ripeti l'installazione"},
      {162, L"Tutti i file"},
      {170, L"<ul><li>Premi il pulsante <b>Installa</b> per iniziare l'estrazione.</li><br><br>"},
      {171, L"<ul><li>Premi il pulsante <b>Estrai</b> per iniziare l'estrazione.</li><br><br>"},
      {172, L"<li>Il pulsante <b>Sfoglia</b> ti permette di selezionare la cartella"},
      {173, L"di destinazione con l'ausilio di una visualizzazione a"},
      {174, L"ramificazione. Puoi inoltre inserire il percorso manualmente.</li><br><br>"},
      {175, L"<li>Se la cartella di destinazione non esiste verr&agrave;"},
      {176, L"creata automaticamente prima dell'estrazione.</li></ul>"},
      {180, L"L'archivio \u00e8 danneggiato"},
      {185, L"Estrazione dei file nella cartella %s"},
      {186, L"Estrazione dei file nella cartella temporanea"},
      {190, L"&Estrai"},
      {191, L"Progresso estrazione"},
      {195, L"La lunghezza totale tra il percorso ed il nome del file non deve superare i %d caratteri"},
      {200, L"Metodo di cifratura sconoscito in %s"},
      {201, L"La Parola chiave specificata \u00e8 errata."},
      {210, L"Impossibile copiare %s in %s."},
      {220, L"Impossibile creare il collegamento simbolico %s"},
      {221, L"Impossibile creare il collegamento reale %s"},
      {225, L"Deve eseguire questo archivio auto-estraente con i diritti di Amministratore"},
      {230, L"&Pausa"},
      {231, L"&Continua"},
      {240, L"Il file %s contiene pi\u00f9 dati di quanti ne dichiara l'archivio"},
      {241, L"I dati del file %s si sovrappongono a quelli di un altro file"},
      {242, L"Spazio insufficiente in %s: servono %s byte, ne sono liberi %s"},
      {243, L"Il volume %s \u00e8 assente o incompleto"},
      {244, L"Spazio insufficiente in %s: servono %s byte, ne sono liberi %s.\nLibera dello spazio e premi Riprova, oppure premi Annulla."},
      {245, L"Impossibile aprire il file di registro %s"},
      {246, L"La cartella di destinazione %s non \u00e8 accessibile"},
      {247, L"Impossibile avviare il programma %s"},
      {248, L"Errore: %s"},
      {250, L"Il nome %s contiene caratteri non ammessi da Windows: estratto come %s"},
      {251, L"Impossibile mettere al suo posto la nuova versione a causa di %s: la destinazione contiene la versione precedente"},
      {252, L"Un aggiornamento di %s interrotto in precedenza \u00e8 stato completato"},
      {253, L"Un aggiornamento di %s interrotto in precedenza \u00e8 stato annullato"},
      {260, L"Impossibile ricevere i dati dall'istanza che ha richiesto i diritti di Amministratore: l'estrazione non viene eseguita"},
      {261, L"La parola chiave indicata con -p \u00e8 troppo lunga: al massimo %d caratteri"},
      {262, L"La cartella di destinazione indicata con -d \u00e8 troppo lunga: al massimo %d caratteri"},
      {263, L"Il file \u00e8 stato modificato dopo essere stato firmato: l'estrazione non viene eseguita"},
      {264, L"Verificato senza errori: %s"},
      {265, L"Nessuna parola chiave indicata con -p per il file cifrato %s"},
      {266, L"Tutti i file dell'archivio sono integri"},
      {267, L"La verifica ha trovato errori nell'archivio (codice di uscita %d)"},
      {270, L"Opzioni della riga di comando"},
      {271, L"Uso: %s [opzioni]"},
      {272, L"-d<cartella>\testrae nella cartella indicata\n-s, -s1\tnascosto: nessuna finestra\n"
            L"-s2\tnessuna domanda: mostra il progresso e parte da solo\n"
            L"-o\tchiede prima di sostituire un file esistente\n-o+\tsostituisce i file esistenti senza chiedere\n"
            L"-o-\tmantiene i file esistenti senza chiedere"},
      {273, L"-l<file>\taggiunge il registro dell'esecuzione al file\n-p<parola chiave>\tparola chiave dei file cifrati\n"
            L"-sp<parametri>\tparametri per il programma di installazione\n"
            L"-t\tverifica: legge e controlla ogni file, non scrive e non esegue nulla; con -l registra l'esito di ogni "
            L"file\n-?\tmostra questo aiuto\nLe opzioni possono iniziare anche con /; le altre vengono ignorate."},
      {274, L"Codici di uscita:\n0\triuscito\n1\tavviso\n2\terrore grave\n3\tdati danneggiati\n5\terrore di scrittura\n"
            L"6\terrore di apertura\n7\tstato 10 dell'estrazione\n8\tmemoria insufficiente\n9\terrore di creazione\n"
            L"10\tla copia con i diritti di Amministratore non ha potuto proseguire\n255\tannullato\n"
            L"1000+n\tcodice di uscita n del programma di installazione (SetupCode)"},
  };
  return texts;
}

// The neutral sublanguage leaves just the primary language, 0x0010. Loader and table walk both ask
// for this same value, so the two ways of reading cannot disagree over language, and the result
// does not hang on the language of the machine running the tests.
constexpr LANGID kItalian = MAKELANGID(LANG_ITALIAN, SUBLANG_NEUTRAL);

// Reads a text the way the program's loader does, with the language fixed. A number that is absent
// and one whose text is empty both come back as an empty string, so this function alone cannot
// tell them apart; NumbersInTable looks at the raw blocks instead.
std::wstring LoadFromModule(unsigned number) {
  wchar_t buffer[512] = {};  // the size LoadText uses
  int length = LoadStringIn(GetModuleHandleW(nullptr), number, kItalian, buffer, 512);
  // The string is built from the returned length, not up to the first null, so a stray null inside
  // a text would show up in the comparison. The test for a positive length matters: a negative
  // value cast to size_t would become a huge count and read far beyond the buffer.
  return std::wstring(buffer, length > 0 ? static_cast<size_t>(length) : 0);
}

// Every number of the Italian table, found by walking the packed table's
// raw blocks of sixteen counted strings rather than trusting the loader.
std::set<unsigned> NumbersInTable() {
  std::set<unsigned> numbers;
  size_t packedSize = 0;
  // The null module name means the running test program, so the table examined is the one linked
  // into it. The packed size is filled in here and is needed for unpacking.
  const unsigned char* packed = ModuleRcData(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_TEXTS), &packedSize);
  ResourceTable table;
  // A missing resource or a failed unpack returns the empty set. The expected set is never empty,
  // so HoldsNoOtherNumbers then fails instead of passing with nothing checked.
  if (packed == nullptr || !table.Unpack(packed, packedSize)) return numbers;
  // Windows string tables number their blocks from 1 and put sixteen texts in each, so 4096 blocks
  // cover all 16-bit numbers, 0 to 65535. Walking the whole range is what lets a text under an
  // unforeseen number be found.
  for (unsigned block = 1; block <= 4096; ++block) {
    size_t size = 0;
    const auto* data = reinterpret_cast<const WORD*>(table.Find(6 /* RT_STRING */, static_cast<uint16_t>(block),
                                                                nullptr, kItalian, &size));
    // A block that holds no texts is normally not stored at all, so a gap is no error and the walk
    // goes on.
    if (data == nullptr) continue;
    // The size is in bytes while the pointer steps in 16-bit units, hence the division.
    const WORD* end = data + size / sizeof(WORD);
    // The second condition stops the walk when a block ends before its sixteenth entry, so no
    // length is read from beyond the data.
    for (unsigned i = 0; i < 16 && data < end; ++i) {
      // Each entry is a character count followed directly by that many characters, with no
      // terminating null. The count is the only way to find the next entry.
      WORD length = *data++;
      // A count of zero marks an unused slot, which still takes up its position in the block. The
      // number follows from block and slot: slot 1 of block 18 is (18 - 1) * 16 + 1 = 273.
      if (length) numbers.insert((block - 1) * 16 + i);
      data += length;
    }
  }
  return numbers;
}

TEST(StringTable, EveryNumberLoadsItsExactText) {
  for (const auto& [number, text] : ExpectedTexts()) {
    // The compared texts do not say which number they belong to, so the trace adds it to a
    // failure. The checks in the loop do not abort, so one run reports every wrong text.
    SCOPED_TRACE(number);
    std::wstring loaded = LoadFromModule(number);
    EXPECT_EQ(loaded, text);
    // LoadText copies into 512 characters; a longer text would be cut.
    EXPECT_LT(loaded.size(), 512u);
  }
}

// Comparing whole sets works in both directions: a number missing from the table fails as well as
// an extra one. EveryNumberLoadsItsExactText asks just for known numbers and could not notice an
// extra.
TEST(StringTable, HoldsNoOtherNumbers) {
  const std::set<unsigned> present = NumbersInTable();
  std::set<unsigned> expected;
  for (const auto& entry : ExpectedTexts()) expected.insert(entry.first);
  EXPECT_EQ(present, expected);
}

// These numbers are asked for by the program but deliberately have no text:
// only a message block can supply one.
TEST(StringTable, NumbersLeftToTheMessageBlockAreEmpty) {
  // None of these may get a row in ExpectedTexts, because a text in the table would make this test
  // fail. For example, 516 would sit in slot 4 of block 33, as 32 * 16 + 4 = 516.
  for (unsigned number : {516u, 523u, 835u, 1030u, 1110u, 1135u, 1136u, 1137u}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(LoadFromModule(number), L"");
  }
}

}  // namespace
