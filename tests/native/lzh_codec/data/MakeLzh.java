// Writes one member with the given method through jlha's library (which, unlike its
// command line, also writes -lh1-, -lzs-, -lz5- and -lh4-).
//   java -cp jlha.jar:. MakeLzh <method> <archive> <input>
import java.io.File;
import java.io.FileOutputStream;
import java.nio.file.Files;
import jp.gr.java_conf.dangan.util.lha.LhaHeader;
import jp.gr.java_conf.dangan.util.lha.LhaOutputStream;

public class MakeLzh {
  public static void main(String[] args) throws Exception {
    byte[] data = Files.readAllBytes(new File(args[2]).toPath());
    LhaOutputStream out = new LhaOutputStream(new FileOutputStream(args[1]));
    LhaHeader header = new LhaHeader("in.bin");
    header.setCompressMethod(args[0]);
    header.setHeaderLevel(2);
    out.putNextEntry(header);
    out.write(data);
    out.closeEntry();
    out.close();
  }
}
